#pragma once

#include <QByteArray>
#include <QString>

namespace Velmora::LogoFile {

/// A picture the app can show as its logo: the bytes to store and the file extension they go
/// under (lower case, no dot).
struct Logo {
    QByteArray bytes;
    QString extension;
};

/// Reads an image the user picked: PNG, JPEG, WebP, GIF and BMP are kept as they are; an SVG is
/// drawn once to a PNG 1024 pixels on its longer side, because the app cannot draw SVG.
/// Anything else, or a file that does not decode, throws std::invalid_argument with a sentence.
/// Blocking.
Logo read(const QString& path);

} // namespace Velmora::LogoFile
