#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace Velmora {

/// The studio's line icons (24 × 24 SVGs drawn with the current colour) and its logo. Icons made
/// by `icon` take their colour from the current palette when they are painted, so they follow a
/// change of appearance by themselves: the normal state in `role`, disabled in "faint", and
/// active or selected in "text".
namespace StudioIcons {

/// An icon by name ("home", "folder", "sun", ...; see themes/icons/). Unknown names paint
/// nothing.
QIcon icon(const QString& name, const QString& role = QStringLiteral("textSoft"));
/// An icon in one fixed colour.
QIcon iconIn(const QString& name, const QColor& color);
/// The icon drawn at `size` device-independent pixels in `color`.
QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
bool exists(const QString& name);

/// The path of the studio's logo (an SVG) among the resources.
QString logoPath();
/// The logo drawn at `size` pixels.
QPixmap logo(int size, qreal devicePixelRatio = 1.0);
/// The logo as a window icon.
QIcon appIcon();

} // namespace StudioIcons

} // namespace Velmora
