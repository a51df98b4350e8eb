/*
 * Decides whether the studio should reduce motion from three sources, in order of precedence: an
 * override set in code, the environment variable, and the desktop's animation setting read over
 * D-Bus. A single instance, created on first use, holds the three as optionals. current takes the
 * first one that is set and otherwise animates. Every change goes through update, which emits
 * changed only when that combined answer flips.
 */
#include "themes/studio_motion.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>

namespace Velmora {

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kInterfaceNamespace = "org.gnome.desktop.interface";
constexpr const char* kAnimationsKey = "enable-animations";
// The portal answers at once or not at all; until it does, the studio animates.
constexpr int kPortalTimeoutMs = 2000;

QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

// The desktop is asked only when the variable gives no clear answer, because a set variable would
// outrank it in current anyway.
StudioMotion::StudioMotion()
    : m_environment(parseEnvironment(qgetenv(kEnvironmentVariable)))
{
    if (!m_environment)
        askDesktop();
}

StudioMotion& StudioMotion::instance()
{
    // Created on the first call and never deleted.
    static StudioMotion* motion = new StudioMotion;
    return *motion;
}

bool StudioMotion::reduced()
{
    return instance().current();
}

bool StudioMotion::current() const
{
    // Example: with no override, the variable at "0" and the desktop asking for reduced motion,
    // the result is false, because the environment outranks the desktop.
    return m_override.value_or(m_environment.value_or(m_desktop.value_or(false)));
}

void StudioMotion::setOverride(std::optional<bool> reduced)
{
    StudioMotion& motion = instance();
    motion.update([&] { motion.m_override = reduced; });
}

void StudioMotion::update(const std::function<void()>& change)
{
    // The answer is compared before and after the change, so setting a source that a higher one
    // hides emits nothing.
    const bool before = current();
    change();
    if (current() != before)
        Q_EMIT changed();
}

std::optional<bool> StudioMotion::parseEnvironment(const QByteArray& value)
{
    // Case and surrounding whitespace are ignored, so " Yes " reads as true. Anything else,
    // including an empty value, gives none.
    const QByteArray choice = value.trimmed().toLower();
    if (choice == "1" || choice == "true" || choice == "yes")
        return true;
    if (choice == "0" || choice == "false" || choice == "no")
        return false;
    return std::nullopt;
}

std::optional<bool> StudioMotion::decodeEnableAnimations(const QVariant& value)
{
    QVariant inner = value;
    // Unwraps at most four layers of QDBusVariant, because a value can arrive as a variant inside
    // a variant.
    for (int depth = 0; depth < 4 && inner.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        inner = inner.value<QDBusVariant>().variant();
    if (inner.typeId() != QMetaType::Bool)
        return std::nullopt;
    // The result is inverted: the key says whether animations are on, and the result says whether
    // motion is reduced.
    return !inner.toBool();
}

void StudioMotion::askDesktop()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Without a GUI application or a session bus, m_desktop stays unset and the studio animates.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribes to changes before issuing the first read, so a change that arrives while the read
    // is pending is still seen.
    bus.connect(latin1(kPortalService), latin1(kPortalPath), latin1(kSettingsInterface),
        QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage message = QDBusMessage::createMethodCall(
        latin1(kPortalService), latin1(kPortalPath), latin1(kSettingsInterface), QStringLiteral("Read"));
    message << latin1(kInterfaceNamespace) << latin1(kAnimationsKey);
    // The call is asynchronous, so construction does not wait for it. The watcher is parented to
    // this object and deletes itself later once it has finished.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kPortalTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        // A failed or timed-out read leaves m_desktop as it was.
        if (!reply.isError())
            setDesktop(decodeEnableAnimations(reply.argumentAt(0)));
    });
#endif
}

void StudioMotion::onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    if (nameSpace == latin1(kInterfaceNamespace) && key == latin1(kAnimationsKey))
        setDesktop(decodeEnableAnimations(QVariant::fromValue(value)));
}

void StudioMotion::setDesktop(std::optional<bool> reduced)
{
    update([&] { m_desktop = reduced; });
}

} // namespace Velmora
