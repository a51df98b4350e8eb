#include "services/scaffold/launcher_icons.h"

#include "services/scaffold/generated_files.h"
#include "services/scaffold/scaffold_service.h"
#include "services/scaffold/scaffold_writer.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentMap>
#include <QtEndian>

#include <cmath>

namespace Velmora::LauncherIcons {

namespace {

/// Bumped whenever the drawing changes, so every icon is drawn again.
constexpr int kDrawingVersion = 1;
constexpr const char* kStampFile = ".velmora/app-icons.json";
constexpr quint32 kDefaultSeed = 0x3F51B5;

const QString kIosIcons = QStringLiteral("app/ios/Runner/Assets.xcassets/AppIcon.appiconset");
const QString kMacIcons = QStringLiteral("app/macos/Runner/Assets.xcassets/AppIcon.appiconset");

struct Density {
    const char* folder;
    int size;
};
constexpr Density kAndroidDensities[] = {
    { "mdpi", 48 },
    { "hdpi", 72 },
    { "xhdpi", 96 },
    { "xxhdpi", 144 },
    { "xxxhdpi", 192 },
};

/// "192x192" or "83.5x83.5" times a scale "2x": the side in pixels; 0 when it cannot be read.
int sideOf(const QString& size, const QString& scale = QStringLiteral("1x"))
{
    const QStringList sides = size.split(QLatin1Char('x'));
    bool sideOk = false;
    bool scaleOk = false;
    const double side = sides.value(0).toDouble(&sideOk);
    const double factor = scale.isEmpty() ? 1.0 : QString(scale).remove(QLatin1Char('x')).toDouble(&scaleOk);
    if (sides.size() != 2 || !sideOk || (!scale.isEmpty() && !scaleOk))
        return 0;
    const int pixels = int(std::lround(side * factor));
    return pixels > 0 && pixels <= 4096 ? pixels : 0;
}

/// A file named by a platform's own list, inside that list's folder.
bool isPlainFileIn(const QString& folder, const QString& name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && VelmoraProject::isSafeRelativePath(folder + QLatin1Char('/') + name);
}

QJsonObject jsonObjectIn(ScaffoldWriter& writer, const QString& path)
{
    const std::optional<QByteArray> bytes = writer.read(path);
    return bytes ? QJsonDocument::fromJson(*bytes).object() : QJsonObject();
}

void addTarget(ScaffoldWriter& writer, QList<Target>& out, Target target)
{
    if (target.size.isEmpty() || !writer.exists(target.path))
        return;
    for (const Target& known : std::as_const(out)) {
        if (known.path == target.path)
            return;
    }
    out << std::move(target);
}

/// The icons an asset catalogue lists, each at its size times its scale.
void addCatalogue(ScaffoldWriter& writer, QList<Target>& out, const QString& folder, bool opaque)
{
    const QJsonArray images = jsonObjectIn(writer, folder + QStringLiteral("/Contents.json"))
                                  .value(QStringLiteral("images"))
                                  .toArray();
    for (const QJsonValue& value : images) {
        const QJsonObject image = value.toObject();
        const QString name = image.value(QStringLiteral("filename")).toString();
        const int side = sideOf(
            image.value(QStringLiteral("size")).toString(), image.value(QStringLiteral("scale")).toString());
        if (!isPlainFileIn(folder, name) || side == 0)
            continue;
        addTarget(writer, out,
            { folder + QLatin1Char('/') + name, Target::Format::png, QSize(side, side), opaque });
    }
}

void addWeb(ScaffoldWriter& writer, QList<Target>& out)
{
    const QString folder = QStringLiteral("app/web");
    const QJsonArray icons = jsonObjectIn(writer, folder + QStringLiteral("/manifest.json"))
                                 .value(QStringLiteral("icons"))
                                 .toArray();
    for (const QJsonValue& value : icons) {
        const QJsonObject icon = value.toObject();
        const QString name = icon.value(QStringLiteral("src")).toString();
        const int side = sideOf(icon.value(QStringLiteral("sizes")).toString(), {});
        if (!isPlainFileIn(folder, name) || side == 0)
            continue;
        const bool maskable = icon.value(QStringLiteral("purpose"))
                                  .toString()
                                  .split(QLatin1Char(' '))
                                  .contains(QLatin1String("maskable"));
        addTarget(writer, out,
            { folder + QLatin1Char('/') + name, Target::Format::png, QSize(side, side), maskable, maskable });
    }
    // The favicon keeps the size it was made at.
    const QString favicon = folder + QStringLiteral("/favicon.png");
    if (const std::optional<QByteArray> bytes = writer.read(favicon)) {
        QSize size = QImage::fromData(*bytes).size();
        if (size.isEmpty() || size.width() != size.height() || size.width() > 1024)
            size = QSize(16, 16);
        addTarget(writer, out, { favicon, Target::Format::png, size });
    }
}

QColor inkFor(const QColor& background)
{
    // Relative luminance decides between white and near-black letters.
    const double luminance
        = 0.2126 * background.redF() + 0.7152 * background.greenF() + 0.0722 * background.blueF();
    return luminance > 0.6 ? QColor(0x1C, 0x1B, 0x1F) : QColor(Qt::white);
}

/// The logo scaled once to a working size no icon exceeds, so that big logos are read once.
QImage workingLogo(const QImage& logo)
{
    constexpr int kLargest = 1024;
    if (logo.width() <= kLargest && logo.height() <= kLargest)
        return logo;
    return logo.scaled(kLargest, kLargest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

/// An icon file as seen from outside: its size and time of change; empty when it is missing.
QString fileStamp(ScaffoldWriter& writer, const QString& path)
{
    const QFileInfo info(writer.resolve(path));
    if (!info.isFile() || info.isSymLink())
        return {};
    return QString::number(info.size()) + QLatin1Char(':')
        + QString::number(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

QList<Target> targets(ScaffoldWriter& writer)
{
    QList<Target> out;
    addCatalogue(writer, out, kIosIcons, true);
    addCatalogue(writer, out, kMacIcons, false);
    addWeb(writer, out);
    for (const Density& density : kAndroidDensities) {
        addTarget(writer, out,
            { QStringLiteral("app/android/app/src/main/res/mipmap-%1/ic_launcher.png")
                    .arg(QLatin1String(density.folder)),
                Target::Format::png, QSize(density.size, density.size) });
    }
    addTarget(writer, out,
        { QStringLiteral("app/windows/runner/resources/app_icon.ico"), Target::Format::ico,
            QSize(256, 256) });
    return out;
}

namespace {

/// The logo when there are bytes that decode, else the project's monogram.
Source sourceOf(const VelmoraProject& project, const std::optional<QByteArray>& logo)
{
    Source source;
    source.seed = QColor::fromRgb(GeneratedFiles::parseHexColor(project.seedColor).value_or(kDefaultSeed));
    source.initial = GeneratedFiles::plainTitle(ScaffoldService::title(project)).at(0).toUpper();
    if (logo)
        source.logo
            = workingLogo(QImage::fromData(*logo).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return source;
}

} // namespace

QImage render(const Source& source, QSize size, bool opaque, bool maskable)
{
    const int side = size.width();
    QImage image(size, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    const bool monogram = source.logo.isNull();
    image.fill(opaque ? (monogram ? source.seed : QColor(Qt::white)) : QColor(Qt::transparent));

    QPainter painter(&image);
    painter.setRenderHints(
        QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    if (!monogram) {
        // A maskable icon may be cut to any shape inside its centre circle: the logo's corners
        // stay on that circle.
        const QSizeF logo = source.logo.size();
        const double scale = maskable ? 0.8 * side / std::hypot(logo.width(), logo.height())
                                      : std::min(side / logo.width(), side / logo.height());
        const QSize drawn(std::max(1, int(std::lround(logo.width() * scale))),
            std::max(1, int(std::lround(logo.height() * scale))));
        const QImage scaled = source.logo.scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(QPoint((side - drawn.width()) / 2, (side - drawn.height()) / 2), scaled);
        return image;
    }

    if (!opaque) {
        QPainterPath tile;
        tile.addRoundedRect(QRectF(0, 0, side, side), side * 0.22, side * 0.22);
        painter.fillPath(tile, source.seed);
    }
    // Letters need the font machinery of a GUI application; without one the tile stays plain.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QFont font;
        font.setBold(true);
        font.setPixelSize(std::max(6, int(side * (maskable ? 0.4 : 0.56))));
        painter.setFont(font);
        painter.setPen(inkFor(source.seed));
        painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, QString(source.initial));
    }
    return image;
}

namespace {

/// A Windows icon holding one PNG frame per image.
QByteArray icoFile(const QList<QImage>& frames)
{
    QList<QByteArray> pngs;
    for (const QImage& frame : frames) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        frame.save(&buffer, "PNG");
        pngs << png;
    }
    // ICONDIR, then one ICONDIRENTRY a frame, then the frames' PNG files.
    QByteArray out(6 + 16 * pngs.size(), '\0');
    auto* head = reinterpret_cast<uchar*>(out.data());
    qToLittleEndian<quint16>(0, head);
    qToLittleEndian<quint16>(1, head + 2);
    qToLittleEndian<quint16>(quint16(pngs.size()), head + 4);
    quint32 offset = quint32(out.size());
    for (qsizetype i = 0; i < pngs.size(); ++i) {
        uchar* entry = head + 6 + 16 * i;
        const int width = frames[i].width();
        const int height = frames[i].height();
        entry[0] = uchar(width >= 256 ? 0 : width);
        entry[1] = uchar(height >= 256 ? 0 : height);
        qToLittleEndian<quint16>(1, entry + 4); // colour planes
        qToLittleEndian<quint16>(32, entry + 6); // bits a pixel
        qToLittleEndian<quint32>(quint32(pngs[i].size()), entry + 8);
        qToLittleEndian<quint32>(offset, entry + 12);
        offset += quint32(pngs[i].size());
    }
    for (const QByteArray& png : std::as_const(pngs))
        out += png;
    return out;
}

/// The encoded file for one target.
QByteArray draw(const Source& source, const Target& target)
{
    if (target.format == Target::Format::ico) {
        QList<QImage> frames;
        for (const int side : kIcoSizes)
            frames << render(source, QSize(side, side), false, false);
        return icoFile(frames);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    render(source, target.size, target.opaque, target.maskable).save(&buffer, "PNG");
    return png;
}

} // namespace

void writeAppIcons(ScaffoldWriter& writer, const VelmoraProject& project)
{
    const bool hasLogo = !GeneratedFiles::logoAsset(project).isEmpty();
    writeAppIcons(writer, project, hasLogo ? writer.read(project.logo) : std::nullopt);
}

void writeAppIcons(
    ScaffoldWriter& writer, const VelmoraProject& project, const std::optional<QByteArray>& logo)
{
    const QList<Target> all = targets(writer);
    if (all.isEmpty())
        return;

    // The key of everything the icons are drawn from; unchanged, an icon that still has the
    // bytes written last time is left alone without being drawn.
    QCryptographicHash key(QCryptographicHash::Sha256);
    key.addData(QByteArray::number(kDrawingVersion));
    key.addData(GeneratedFiles::plainTitle(ScaffoldService::title(project)).left(1).toUtf8());
    key.addData(QByteArray::number(GeneratedFiles::parseHexColor(project.seedColor).value_or(kDefaultSeed)));
    if (logo) {
        // Only telling a changed logo apart matters here: a fast hash does, even for big logos.
        key.addData(QByteArray::number(qulonglong(qHash(QByteArrayView(*logo), 0x5eed)))
            + QByteArray::number(logo->size()));
    }
    for (const Target& target : all) {
        key.addData(target.path.toUtf8());
        key.addData(QByteArray::number(target.size.width()) + (target.opaque ? "o" : "")
            + (target.maskable ? "m" : ""));
    }
    const QString stamp = QString::fromLatin1(key.result().toHex());
    const QJsonObject previous = jsonObjectIn(writer, QLatin1String(kStampFile));
    const bool sameSource = previous.value(QStringLiteral("key")).toString() == stamp;
    const QJsonObject seen = previous.value(QStringLiteral("files")).toObject();

    // An icon is drawn again when its source changed, or when its file is not the one written
    // last time (by size and time of change, so an unchanged pass reads no icon).
    QList<Target> due;
    for (const Target& target : all) {
        if (!sameSource || seen.value(target.path).toString() != fileStamp(writer, target.path))
            due << target;
    }
    if (!due.isEmpty()) {
        const Source source = sourceOf(project, logo);
        const QList<QByteArray> drawn = QtConcurrent::blockingMapped<QList<QByteArray>>(
            due, [&source](const Target& target) { return draw(source, target); });
        for (qsizetype i = 0; i < due.size(); ++i)
            writer.write(due[i].path, drawn[i]);
    }
    if (!sameSource || !due.isEmpty()) {
        QJsonObject files;
        for (const Target& target : all)
            files.insert(target.path, fileStamp(writer, target.path));
        const QJsonObject record { { QStringLiteral("version"), 2 }, { QStringLiteral("key"), stamp },
            { QStringLiteral("files"), files } };
        writer.write(QLatin1String(kStampFile), QJsonDocument(record).toJson(QJsonDocument::Indented),
            { .backUp = false });
    }
}

} // namespace Velmora::LauncherIcons
