/*
 * Turns a picture the user picked into logo bytes and an extension. The file is read whole and its
 * format is judged from its content. SVG is rasterised by svgAsPng into a PNG, and the raster
 * formats in the kept table are returned unchanged after one trial decode. Every rejection throws
 * std::invalid_argument with a sentence the user can read.
 */
#include "services/scaffold/logo_file.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <stdexcept>

namespace Velmora::LogoFile {

namespace {

const char* const kNotAnImage
    = "This file is not an image Velmora can use: PNG, JPEG, WebP, GIF, BMP or SVG.";

QByteArray svgAsPng(const QByteArray& svg)
{
    constexpr int kSide = 1024;
    QSvgRenderer renderer(svg);
    const QSizeF natural = renderer.defaultSize();
    if (!renderer.isValid() || natural.isEmpty())
        throw std::invalid_argument(kNotAnImage);
    // The longer side is mapped to kSide: a 200 by 100 SVG gets scale 5.12 and becomes 1024 by 512
    // pixels.
    const double scale = kSide / std::max(natural.width(), natural.height());
    // The floor of one pixel keeps a very thin drawing from giving an empty image.
    const QSize size(std::max(1, int(std::lround(natural.width() * scale))),
        std::max(1, int(std::lround(natural.height() * scale))));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Areas the SVG does not paint stay transparent in the PNG.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    renderer.render(&painter);
    // The painter is ended so that drawing is finished before the image is encoded.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

Logo read(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw std::invalid_argument(QStringLiteral("Could not read %1.").arg(path).toStdString());
    const std::optional<QByteArray> bytes = file.readAll();

    const QString suffix = QFileInfo(path).suffix().toLower();
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The content decides the format, so a PNG named .jpg is still treated as PNG.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    // An unrecognised format with an .svg suffix still takes the SVG path, where svgAsPng throws
    // if it does not parse.
    if (format == "svg" || format == "svgz" || (format.isEmpty() && suffix == QLatin1String("svg")))
        return { svgAsPng(*bytes), QStringLiteral("png") };

    static const QHash<QByteArray, QString> kept { { "png", QStringLiteral("png") },
        { "jpeg", QStringLiteral("jpg") }, { "jpg", QStringLiteral("jpg") },
        { "webp", QStringLiteral("webp") }, { "gif", QStringLiteral("gif") },
        { "bmp", QStringLiteral("bmp") } };
    // The trial decode rejects a file whose header matches a kept format but whose data does not
    // decode.
    if (!kept.contains(format) || reader.read().isNull())
        throw std::invalid_argument(kNotAnImage);
    // The user's own extension when it names a picture format, else the one of what is inside.
    static const QStringList known { QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("bmp") };
    // For example, photo.JPEG holding JPEG data keeps "jpeg", while logo.dat holding PNG data gets
    // "png".
    return { *bytes, known.contains(suffix) ? suffix : kept.value(format) };
}

} // namespace Velmora::LogoFile
