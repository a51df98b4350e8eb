#pragma once

#include <QObject>
#include <QVariant>

#include <optional>

class QDBusPendingCallWatcher;
class QDBusVariant;

namespace Velmora {

/// The desktop's light or dark preference, for the "system" appearance. ThemeController asks
/// `prefersDark` and re-applies its mode on `changed`. Tests give it a source of their own.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool prefersDark() const = 0;
    /// Starts following the desktop; `changed` is emitted whenever the preference may differ.
    virtual void start() { }
    virtual void stop() { }

Q_SIGNALS:
    void changed();
};

/// The real source. On Linux the XDG desktop portal's "color-scheme" setting (read with
/// org.freedesktop.portal.Settings ReadOne, or Read on older portals, and followed through
/// SettingChanged); where the portal has no preference or does not answer, the lightness of
/// Qt's own application palette, which follows the platform theme.
class DesktopAppearance : public SystemAppearance {
    Q_OBJECT
public:
    static constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
    static constexpr const char* kColorSchemeKey = "color-scheme";

    explicit DesktopAppearance(QObject* parent = nullptr);
    ~DesktopAppearance() override;

    bool prefersDark() const override;
    void start() override;
    void stop() override;

    /// The portal's answer: 1 prefers dark, 2 prefers light, anything else (0, no preference,
    /// or a value that is not a number) gives none. Nested D-Bus variants are unwrapped.
    static std::optional<bool> decodeColorScheme(const QVariant& value);
    /// Whether Qt's application palette is a dark one.
    static bool qtPaletteIsDark();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void read(const QString& method);
    void onReadFinished(QDBusPendingCallWatcher* watcher, const QString& method);
    void setPortalValue(std::optional<bool> value);

    std::optional<bool> m_portal;
    bool m_started = false;
    bool m_subscribed = false;
};

} // namespace Velmora
