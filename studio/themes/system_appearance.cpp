/*
 * Follows the desktop's dark or light preference through the XDG portal's Settings interface on
 * the session bus, and falls back to Qt's application palette. start subscribes to SettingChanged
 * and sends an asynchronous ReadOne, which falls back to Read when the portal lacks that method.
 * Replies and signals pass through decodeColorScheme into setPortalValue, which emits changed only
 * when prefersDark flips. While the portal has given nothing, an application-wide event filter
 * turns palette changes into changed. stop removes both hooks, and replies that arrive after it
 * are dropped.
 */
#include "themes/system_appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace Velmora {

namespace {

// The portal answers at once or not at all; never hold up the studio for it.
constexpr int kPortalTimeoutMs = 2000;

QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

DesktopAppearance::DesktopAppearance(QObject* parent)
    : SystemAppearance(parent)
{ }

DesktopAppearance::~DesktopAppearance()
{
    stop();
}

bool DesktopAppearance::prefersDark() const
{
    // Any portal answer wins, including light. The palette decides only while m_portal is empty:
    // no reply yet, an error, or no preference.
    return m_portal.value_or(qtPaletteIsDark());
}

void DesktopAppearance::start()
{
    // A second start does nothing, so the subscription and the first read happen once for each
    // start/stop cycle.
    if (m_started)
        return;
    m_started = true;
    // This is installed before the bus check, so palette changes are still followed when there is
    // no session bus.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // m_subscribed records whether the connect succeeded, so stop disconnects only what was
    // connected.
    m_subscribed = bus.connect(latin1(kPortalService), latin1(kPortalPath), latin1(kSettingsInterface),
        QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    read(QStringLiteral("ReadOne"));
}

void DesktopAppearance::stop()
{
    if (!m_started)
        return;
    // Clearing m_started first makes onReadFinished ignore replies that are still in flight.
    // m_portal is kept, so prefersDark still reports the last portal answer.
    m_started = false;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    if (m_subscribed) {
        QDBusConnection::sessionBus().disconnect(latin1(kPortalService), latin1(kPortalPath),
            latin1(kSettingsInterface), QStringLiteral("SettingChanged"), this,
            SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        m_subscribed = false;
    }
}

void DesktopAppearance::read(const QString& method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        latin1(kPortalService), latin1(kPortalPath), latin1(kSettingsInterface), method);
    message << latin1(kAppearanceNamespace) << latin1(kColorSchemeKey);
    // The watcher is parented to this object, and the timeout bounds the wait. The method is
    // captured so the reply handler knows whether the fallback to Read is still open.
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(message, kPortalTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, method](QDBusPendingCallWatcher* finished) { onReadFinished(finished, method); });
}

void DesktopAppearance::onReadFinished(QDBusPendingCallWatcher* watcher, const QString& method)
{
    // deleteLater is used because the watcher is still emitting finished.
    watcher->deleteLater();
    if (!m_started)
        return;
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    // Any other error, including a timeout or a failed Read, leaves m_portal as it was.
    if (reply.isError()) {
        // Portals before version 2 of the settings interface only know Read.
        if (method == QLatin1String("ReadOne") && reply.error().type() == QDBusError::UnknownMethod)
            read(QStringLiteral("Read"));
        return;
    }
    setPortalValue(decodeColorScheme(reply.argumentAt(0)));
}

void DesktopAppearance::onSettingChanged(
    const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    // A value of 0 or a non-number clears m_portal, which hands the decision back to the palette.
    if (nameSpace == latin1(kAppearanceNamespace) && key == latin1(kColorSchemeKey))
        setPortalValue(decodeColorScheme(QVariant::fromValue(value)));
}

void DesktopAppearance::setPortalValue(std::optional<bool> value)
{
    // Say the palette is dark and the portal then answers dark: before and after are both true, so
    // nothing is emitted.
    const bool before = prefersDark();
    m_portal = value;
    if (prefersDark() != before)
        Q_EMIT changed();
}

bool DesktopAppearance::eventFilter(QObject* watched, QEvent* event)
{
    // This applies only while no portal value is held. The base result is returned, so the event
    // is never swallowed.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange
        && !m_portal)
        Q_EMIT changed();
    return SystemAppearance::eventFilter(watched, event);
}

std::optional<bool> DesktopAppearance::decodeColorScheme(const QVariant& value)
{
    QVariant inner = value;
    // At most four layers are unwrapped. The metaType test unwraps only real QDBusVariant values,
    // not values that merely convert. For example, QDBusVariant(QDBusVariant(1u)) takes two steps
    // and reaches UInt 1, which gives true.
    for (int depth = 0; depth < 4 && inner.canConvert<QDBusVariant>()
         && inner.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        inner = inner.value<QDBusVariant>().variant();
    // Only integer types pass, so a string "1" or a bool gives none instead of being converted.
    switch (inner.typeId()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::UChar:
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
        break;
    default:
        return std::nullopt;
    }
    const qlonglong scheme = inner.toLongLong();
    switch (scheme) {
    case 1:
        return true;
    case 2:
        return false;
    default:
        return std::nullopt;
    }
}

bool DesktopAppearance::qtPaletteIsDark()
{
    // A bare QCoreApplication has no palette, so light is assumed.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QPalette palette = QGuiApplication::palette();
    // The palette counts as dark when the window is darker than its text. For example, a
    // background of lightness 30 with text of 220 gives true.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

} // namespace Velmora
