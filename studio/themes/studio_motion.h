#pragma once

#include <QByteArray>
#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>

class QDBusPendingCallWatcher;
class QDBusVariant;

namespace Velmora {

/// Whether the studio may animate. Motion is reduced when the environment variable
/// VELMORA_REDUCED_MOTION is "1" (or "true"); "0" turns animations on whatever the desktop says;
/// unset, the desktop decides: on Linux the XDG portal's "enable-animations" of
/// "org.gnome.desktop.interface", read once when first asked and followed afterwards.
///
/// Widgets that animate ask `reduced()` before they start a sweep, a pulse or a transition, and
/// stop or restart on `changed`. Content that changes for its own sake (tips, clocks) goes on.
class StudioMotion : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kEnvironmentVariable = "VELMORA_REDUCED_MOTION";

    static StudioMotion& instance();
    static bool reduced();
    /// Fixes the answer (tests, rendered pictures); none hands it back to the environment and
    /// the desktop.
    static void setOverride(std::optional<bool> reduced);

    /// The variable's value read as a choice: reduced, not reduced, or none (unset or unclear).
    static std::optional<bool> parseEnvironment(const QByteArray& value);
    /// The portal's "enable-animations" as a choice: false asks for reduced motion. Nested D-Bus
    /// variants are unwrapped; anything but a boolean gives none.
    static std::optional<bool> decodeEnableAnimations(const QVariant& value);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    StudioMotion();
    bool current() const;
    void askDesktop();
    void setDesktop(std::optional<bool> reduced);
    void update(const std::function<void()>& change);

    std::optional<bool> m_override;
    std::optional<bool> m_environment;
    std::optional<bool> m_desktop;
};

} // namespace Velmora
