// The appearance: the stored mode, setMode, following the desktop in system mode, and the
// desktop portal's colour scheme over D-Bus.

#include "controllers/theme_controller.h"
#include "core/key_value_store.h"
#include "test_support.h"
#include "themes/studio_palette.h"
#include "themes/system_appearance.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace Velmora;

namespace {

/// A desktop whose preference the test switches.
class FakeDesktop : public SystemAppearance {
public:
    bool prefersDark() const override { return dark; }
    void start() override { ++starts; }
    void stop() override { ++stops; }
    // Changes the preference and emits changed, the signal ThemeController reacts to in system
    // mode.
    void set(bool value)
    {
        dark = value;
        Q_EMIT changed();
    }
    // The desktop starts out light; starts and stops count the start() and stop() calls it
    // receives.
    bool dark = false;
    int starts = 0;
    int stops = 0;
};

} // namespace

/// The Settings interface of a stand-in desktop portal on the test's session bus.
class FakePortalSettings : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // The adaptor exports its public slots and signals on its parent under the interface named in
    // Q_CLASSINFO; the parent is the object registered on the bus.
    explicit FakePortalSettings(QObject* parent)
        : QDBusAbstractAdaptor(parent)
    { }
    // The color-scheme value returned by both reads. 1 decodes as dark and 2 as light, per the
    // decode rows below.
    uint scheme = 1;
    // When false, ReadOne answers with an UnknownMethod error, so the client has to fall back to
    // Read.
    bool readOneKnown = true;

public Q_SLOTS:
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key, const QDBusMessage& message)
    {
        if (!readOneKnown) {
            // With a delayed reply Qt does not send the slot's return value, so only the error
            // reply sent here reaches the caller and the empty QDBusVariant is discarded.
            message.setDelayedReply(true);
            QDBusConnection::sessionBus().send(
                message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method")));
            return {};
        }
        return value(nameSpace, key);
    }
    // Older portals wrap the value in one more variant.
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        return QDBusVariant(QVariant::fromValue(value(nameSpace, key)));
    }

Q_SIGNALS:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    // Only the appearance namespace's color-scheme key has a value; any other key gets an empty
    // string.
    QDBusVariant value(const QString& nameSpace, const QString& key) const
    {
        if (nameSpace == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(scheme);
        return QDBusVariant(QString());
    }
};

class ThemeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Nothing stored, an empty value or any name other than exactly "light", "dark" or "system"
    // falls back to dark. System mode follows the desktop, which starts light here.
    void storedAppearanceIsRead_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<AppearanceMode>("mode");
        QTest::addColumn<bool>("dark");
        QTest::newRow("nothing stored") << QVariant() << AppearanceMode::dark << true;
        QTest::newRow("light") << QVariant(QStringLiteral("light")) << AppearanceMode::light << false;
        QTest::newRow("dark") << QVariant(QStringLiteral("dark")) << AppearanceMode::dark << true;
        QTest::newRow("system, desktop light")
            << QVariant(QStringLiteral("system")) << AppearanceMode::system << false;
        QTest::newRow("unknown name") << QVariant(QStringLiteral("sepia")) << AppearanceMode::dark << true;
        QTest::newRow("names are exact") << QVariant(QStringLiteral("Light")) << AppearanceMode::dark << true;
        QTest::newRow("empty") << QVariant(QString()) << AppearanceMode::dark << true;
    }

    void storedAppearanceIsRead()
    {
        QFETCH(QVariant, stored);
        QFETCH(AppearanceMode, mode);
        QFETCH(bool, dark);
        Test::IsolatedStores stores;
        if (stored.isValid())
            KeyValueStore::instance().setString(QStringLiteral("appearance_mode"), stored.toString());
        // Selecting the opposite palette first shows that onInit itself selects the palette.
        StudioPalette::select(!dark); // start from the other palette
        auto* desktop = new FakeDesktop;
        ThemeController theme(desktop);
        QSignalSpy applied(&theme, &ThemeController::applied);
        theme.onInit();
        QCOMPARE(theme.mode(), mode);
        QCOMPARE(theme.isDark(), dark);
        QCOMPARE(StudioPalette::current().isDark(), dark);
        QCOMPARE(applied.size(), 1);
        QCOMPARE(applied.at(0).at(0).toBool(), false); // applied at start-up without a rebuild
        // onInit starts the desktop once and onClose stops it once.
        QCOMPARE(desktop->starts, 1);
        theme.onClose();
        QCOMPARE(desktop->stops, 1);
    }

    // setMode writes the mode's name to the store, switches the palette, and emits modeChanged and
    // applied(true) once each; storedMode reads the name back.
    void setModeStoresAndRebuilds()
    {
        Test::IsolatedStores stores;
        ThemeController theme(new FakeDesktop);
        theme.onInit();
        // The spies are attached after onInit so the start-up applied signal is not counted.
        QSignalSpy applied(&theme, &ThemeController::applied);
        QSignalSpy modeChanges(&theme, &ThemeController::modeChanged);
        theme.setMode(AppearanceMode::light);
        QCOMPARE(
            KeyValueStore::instance().string(QStringLiteral("appearance_mode")), QStringLiteral("light"));
        QVERIFY(!StudioPalette::current().isDark());
        QCOMPARE(modeChanges.size(), 1);
        QCOMPARE(applied.size(), 1);
        QCOMPARE(applied.at(0).at(0).toBool(), true);
        QCOMPARE(ThemeController::storedMode(), AppearanceMode::light);
    }

    void systemModeFollowsTheDesktop()
    {
        Test::IsolatedStores stores;
        KeyValueStore::instance().setString(QStringLiteral("appearance_mode"), QStringLiteral("system"));
        auto* desktop = new FakeDesktop;
        ThemeController theme(desktop);
        theme.onInit();
        QVERIFY(!StudioPalette::current().isDark());
        QSignalSpy applied(&theme, &ThemeController::applied);

        // Each desktop change in system mode applies the palette once: two changes give two
        // applied signals.
        desktop->set(true);
        QVERIFY(StudioPalette::current().isDark());
        QVERIFY(theme.isDark());
        desktop->set(false);
        QVERIFY(!StudioPalette::current().isDark());
        QCOMPARE(applied.size(), 2);

        // In a fixed mode the desktop no longer matters.
        for (AppearanceMode fixed : { AppearanceMode::light, AppearanceMode::dark }) {
            theme.setMode(fixed);
            // Cleared after setMode, whose own applied signal is not what is checked here; only
            // the desktop change that follows must emit nothing.
            applied.clear();
            const bool dark = fixed == AppearanceMode::dark;
            // The desktop is set to the opposite of the fixed mode, so any following of it would
            // flip the palette.
            desktop->set(!dark);
            QCOMPARE(StudioPalette::current().isDark(), dark);
            QCOMPARE(applied.size(), 0);
        }
    }

    // 1 decodes as dark and 2 as light. 0, any other number, a string, or no value gives nothing,
    // and a value wrapped in two QDBusVariants is unwrapped.
    void portalColorSchemeIsDecoded_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expected"); // -1 none, 0 light, 1 dark
        QTest::newRow("prefer dark") << QVariant(uint(1)) << 1;
        QTest::newRow("prefer light") << QVariant(uint(2)) << 0;
        QTest::newRow("no preference") << QVariant(uint(0)) << -1;
        QTest::newRow("unknown number") << QVariant(uint(7)) << -1;
        QTest::newRow("not a number") << QVariant(QStringLiteral("1")) << -1;
        QTest::newRow("wrapped twice")
            << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(uint(1))))) << 1;
        QTest::newRow("nothing") << QVariant() << -1;
    }

    void portalColorSchemeIsDecoded()
    {
        QFETCH(QVariant, value);
        QFETCH(int, expected);
        const std::optional<bool> decoded = DesktopAppearance::decodeColorScheme(value);
        // true becomes 1, false 0, and nothing -1, to match the table's int column.
        QCOMPARE(decoded ? int(*decoded) : -1, expected);
    }

    void desktopPortalIsFollowedOverDBus_data()
    {
        QTest::addColumn<bool>("readOneKnown");
        QTest::newRow("ReadOne") << true;
        QTest::newRow("an older portal with Read only") << false;
    }

    void desktopPortalIsFollowedOverDBus()
    {
        QFETCH(bool, readOneKnown);
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Without a session bus the test is skipped rather than failed.
        if (!bus.isConnected())
            QSKIP("No D-Bus session bus: scripts/test runs the tests inside one.");
        QObject portal;
        auto* settings = new FakePortalSettings(&portal);
        settings->scheme = 1;
        settings->readOneKnown = readOneKnown;
        // The object is registered before the service name. The scope guard removes both when the
        // test leaves, even after a failed check.
        QVERIFY(bus.registerObject(QLatin1String(DesktopAppearance::kPortalPath), &portal));
        // Registering fails when the service name already has an owner on the bus.
        if (!bus.registerService(QLatin1String(DesktopAppearance::kPortalService)))
            QSKIP("A desktop portal already runs on this session bus.");
        const auto cleanup = qScopeGuard([&] {
            bus.unregisterService(QLatin1String(DesktopAppearance::kPortalService));
            bus.unregisterObject(QLatin1String(DesktopAppearance::kPortalPath));
        });

        DesktopAppearance desktop;
        QSignalSpy changes(&desktop, &SystemAppearance::changed);
        desktop.start();
        // The first read happens at start: scheme 1 gives dark, through ReadOne or, in the
        // older-portal row, through Read after the UnknownMethod error.
        QTRY_VERIFY(desktop.prefersDark());

        // Scheme 2, light, arrives as a signal rather than a read.
        Q_EMIT settings->SettingChanged(QStringLiteral("org.freedesktop.appearance"),
            QStringLiteral("color-scheme"), QDBusVariant(uint(2)));
        QTRY_VERIFY(!desktop.prefersDark());
        // Another setting changing is not ours.
        const qsizetype before = changes.size();
        Q_EMIT settings->SettingChanged(QStringLiteral("org.freedesktop.appearance"),
            QStringLiteral("accent-color"), QDBusVariant(uint(1)));
        Q_EMIT settings->SettingChanged(QStringLiteral("org.freedesktop.appearance"),
            QStringLiteral("color-scheme"), QDBusVariant(uint(1)));
        QTRY_VERIFY(desktop.prefersDark());
        QCOMPARE(changes.size(), before + 1);
        desktop.stop();
    }

    void paletteHasItsColours()
    {
        // There are 37 names, all distinct because the set is as large as the list. Each is valid
        // in both palettes, while an unknown name gives an invalid colour.
        const QStringList names = StudioPalette::colorNames();
        QCOMPARE(names.size(), 37);
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 37);
        for (const QString& name : names) {
            QVERIFY2(StudioPalette::dark().color(name).isValid(), qPrintable(name));
            QVERIFY2(StudioPalette::light().color(name).isValid(), qPrintable(name));
        }
        QCOMPARE(StudioPalette::dark().color(QStringLiteral("accentText")), QColor(0x60, 0xA5, 0xFA));
        QCOMPARE(StudioPalette::light().color(QStringLiteral("surface")), QColor(Qt::white));
        QVERIFY(!StudioPalette::dark().color(QStringLiteral("nope")).isValid());
        // The brand gradient: the accent darkened 22 % towards black, the accent, and the accent
        // taken 35 % of the way to violet.
        const QList<QColor> brand = StudioPalette::dark().brandColors();
        QCOMPARE(brand,
            (QList<QColor> { QColor(0x1D, 0x4D, 0xB7), QColor(0x25, 0x63, 0xEB), QColor(0x43, 0x55, 0xEC) }));
    }
};

// No test here creates widgets, so a QGuiApplication is made and the test object is run through
// qExec.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ThemeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_theme.moc"
