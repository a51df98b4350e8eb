#pragma once

#include "models/project.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

namespace Velmora {

class ScaffoldWriter;

/// The app's launcher icons: every icon file `flutter create` made in the platform projects is
/// redrawn at its own size from the project's logo, or from a monogram (the app's initial on its
/// seed colour) when there is no logo. Files that are missing stay missing; icons whose source
/// did not change are neither redrawn nor rewritten.
namespace LauncherIcons {

/// What every icon is drawn from.
struct Source {
    /// The decoded logo; null for a monogram.
    QImage logo;
    QChar initial = QLatin1Char('A');
    QColor seed;
};

/// One icon file of the app and how it must look.
struct Target {
    enum class Format { png, ico };
    /// Project-relative.
    QString path;
    Format format = Format::png;
    /// Pixels; for an ICO the frames are fixed.
    QSize size;
    /// No alpha channel (iOS, web maskable).
    bool opaque = false;
    /// Only the centre 80 % circle is sure to show (web maskable).
    bool maskable = false;
    bool operator==(const Target&) const = default;
};

/// The frames of a Windows icon, in pixels.
inline constexpr int kIcoSizes[] = { 16, 24, 32, 48, 64, 128, 256 };

/// The icon files present in the app's platform projects.
QList<Target> targets(ScaffoldWriter& writer);
/// The icon drawn at `size`, before encoding.
QImage render(const Source& source, QSize size, bool opaque, bool maskable);

/// Redraws every target whose source changed or whose file changed since it was written.
void writeAppIcons(ScaffoldWriter& writer, const VelmoraProject& project);
/// The same with the logo's bytes already read (none: no usable logo), so a big logo is read once.
void writeAppIcons(
    ScaffoldWriter& writer, const VelmoraProject& project, const std::optional<QByteArray>& logo);

} // namespace LauncherIcons
} // namespace Velmora
