/*
 * Loads the studio's SVG icons from the resources and paints them tinted, either into pixmaps or
 * through icon engines that pick the colour when they paint. iconSource reads and caches each
 * SVG's bytes by name. paintIcon swaps each "currentColor" in those bytes for the wanted colour
 * and renders the result. PaletteIconEngine asks StudioPalette::current() for its colour on every
 * paint, so an icon made once follows a palette switch. LogoIconEngine renders the logo SVG at
 * each requested size, and logo keeps its rendered pixmaps per size and pixel ratio.
 */
#include "themes/studio_icons.h"

#include "themes/studio_palette.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace Velmora::StudioIcons {

namespace {

QString iconPath(const QString& name)
{
    return QStringLiteral(":/velmora/icons/") + name + QStringLiteral(".svg");
}

// Reads each name's file once. A file that cannot be opened is cached as an empty array, so later
// lookups for that name neither retry the file nor paint anything.
QByteArray iconSource(const QString& name)
{
    static QHash<QString, QByteArray> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        QFile file(iconPath(name));
        it = cache.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return it.value();
}

void paintIcon(QPainter* painter, const QRectF& rect, const QString& name, const QColor& color)
{
    QByteArray source = iconSource(name);
    if (source.isEmpty())
        return;
    // The replacement works on this local copy, so the cached bytes keep the currentColor
    // placeholder for the next colour. HexRgb drops the alpha, which is applied below as painter
    // opacity instead.
    source.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(source);
    // save and restore keep the opacity change from reaching the caller's painter.
    painter->save();
    // A colour whose alphaF is 0.5 halves whatever opacity the painter already has.
    if (color.alphaF() < 1.0)
        painter->setOpacity(painter->opacity() * color.alphaF());
    renderer.render(painter, rect);
    painter->restore();
}

/// Draws the icon at paint time in the colour the current palette gives its role.
class PaletteIconEngine : public QIconEngine {
public:
    PaletteIconEngine(QString name, QString role, QColor fixed)
        : m_name(std::move(name))
        , m_role(std::move(role))
        , m_fixed(fixed)
    { }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        paintIcon(painter, rect, m_name, colorFor(mode));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // The pixmap holds size × scale device pixels but reports scale as its pixel ratio, so
    // painting at size in logical coordinates fills it. A 24 × 24 request at scale 2 gives 48 × 48
    // pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        QPixmap result(size * scale);
        result.fill(Qt::transparent);
        result.setDevicePixelRatio(scale);
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        paintIcon(&painter, QRectF(QPointF(0, 0), QSizeF(size)), m_name, colorFor(mode));
        return result;
    }

    QIconEngine* clone() const override { return new PaletteIconEngine(m_name, m_role, m_fixed); }
    QString key() const override { return QStringLiteral("VelmoraPaletteIcon"); }
    QString iconName() override { return m_name; }
    // An icon counts as null when its SVG could not be read, so QIcon::isNull reports an unknown
    // name.
    bool isNull() override { return iconSource(m_name).isEmpty(); }

private:
    // Disabled is checked first, then a fixed colour, then active or selected, then the role. An
    // iconIn icon therefore still greys out when disabled, and an unknown role falls back to
    // textSoft.
    QColor colorFor(QIcon::Mode mode) const
    {
        const StudioPalette& palette = StudioPalette::current();
        if (mode == QIcon::Disabled)
            return palette.faint;
        if (m_fixed.isValid())
            return m_fixed;
        if (mode == QIcon::Active || mode == QIcon::Selected)
            return palette.text;
        const QColor color = palette.color(m_role);
        return color.isValid() ? color : palette.textSoft;
    }

    QString m_name;
    QString m_role;
    QColor m_fixed;
};

/// The logo, drawn at the size asked for when it is asked for.
class LogoIconEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        QSvgRenderer renderer(logoPath());
        renderer.render(painter, rect);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // Uses the shorter side, so the logo stays square and shares logo's cache.
        return logo(std::min(size.width(), size.height()));
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override
    {
        return logo(std::min(size.width(), size.height()), scale);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return { QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(64, 64), QSize(128, 128),
            QSize(256, 256) };
    }
    QIconEngine* clone() const override { return new LogoIconEngine; }
    QString key() const override { return QStringLiteral("VelmoraLogo"); }
    bool isNull() override { return false; }
};

} // namespace

QIcon icon(const QString& name, const QString& role)
{
    return QIcon(new PaletteIconEngine(name, role, {}));
}

QIcon iconIn(const QString& name, const QColor& color)
{
    return QIcon(new PaletteIconEngine(name, {}, color));
}

QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio)
{
    QPixmap result(QSize(size, size) * devicePixelRatio);
    result.fill(Qt::transparent);
    result.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIcon(&painter, QRectF(0, 0, size, size), name, color);
    return result;
}

bool exists(const QString& name)
{
    return !iconSource(name).isEmpty();
}

QString logoPath()
{
    return QStringLiteral(":/velmora/velmora.svg");
}

QPixmap logo(int size, qreal devicePixelRatio)
{
    static QHash<QString, QPixmap> cache;
    // The key joins size and ratio, for example "32@2", so each pair is rendered once and later
    // served from the cache. Entries are only ever added.
    const QString key = QString::number(size) + QLatin1Char('@') + QString::number(devicePixelRatio);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return it.value();
    QPixmap result(QSize(size, size) * devicePixelRatio);
    result.fill(Qt::transparent);
    result.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer renderer(logoPath());
    renderer.render(&painter, QRectF(0, 0, size, size));
    // Painting is finished before the pixmap is stored and returned.
    painter.end();
    cache.insert(key, result);
    return result;
}

QIcon appIcon()
{
    // Drawn from the SVG at whatever size the window system asks for, when it asks.
    return QIcon(new LogoIconEngine);
}

} // namespace Velmora::StudioIcons
