// The database connection form: what every edit writes into the settings, switching the kind of
// server, when the databases are listed, and the connection test against the real servers.

#include "db_test_support.h"
#include "services/db/remembered_connections.h"
#include "test_support.h"
#include "widgets/db_settings_form.h"
#include "widgets/studio/segmented_tabs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace Velmora;
using namespace Qt::StringLiterals;

// Registers DbSettings with Qt's meta-type system, so it can serve as a QTest data column and be
// read back with QFETCH.
Q_DECLARE_METATYPE(Velmora::DbSettings)

namespace Velmora {
// QCOMPARE finds this overload by argument-dependent lookup and prints it when two DbSettings
// differ; QTest frees the returned qstrdup buffer with delete[].
char* toString(const DbSettings& settings)
{
    // Every field goes onto one line so a failed comparison shows at once which one differs; the
    // boolean is printed as on or off.
    const QString text = u"%1 %2:%3 user=%4 password=%5 database=%6 requireTls=%7"_s.arg(
        enumName(settings.type), settings.host, QString::number(settings.port), settings.user,
        settings.password, settings.database, settings.requireTls ? u"on"_s : u"off"_s);
    return qstrdup(text.toUtf8().constData());
}
} // namespace Velmora

namespace {

// Builds a DbSettings field by field; requireTls defaults to false, so rows that do not care about
// TLS can leave it out.
DbSettings makeSettings(DbType type, const QString& host, int port, const QString& user,
    const QString& password, const QString& database, bool requireTls = false)
{
    DbSettings settings;
    settings.requireTls = requireTls;
    settings.type = type;
    settings.host = host;
    settings.port = port;
    settings.user = user;
    settings.password = password;
    settings.database = database;
    return settings;
}

/// Settings for a port where nothing listens: every connection is refused at once.
DbSettings refused(DbType type = DbType::mysql)
{
    // Host and user are both filled in, so a form built from these settings has what it needs to
    // try a listing, and that attempt fails quickly.
    return makeSettings(type, u"127.0.0.1"_s, 1, u"root"_s, QString(), QString());
}

// Finds a child widget by object name and stops the whole run with qFatal if it is missing,
// instead of letting a later call dereference null.
template<typename T> T* child(const QWidget& form, const char* name)
{
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("The form has no %s", name);
    return found;
}

// The port is filled by a second arg() call because it is an int and the two-string overload only
// takes QStrings; %3 is still open when that call runs.
QString connectedTo(const DbSettings& server)
{
    return u"Connected to %1 at %2:%3."_s.arg(enumLabel(server.type), server.host).arg(server.port);
}

/// Keeps the MariaDB test server's default grants to everyone on the "test" databases away while
/// it lives, so that a new user sees no database at all; puts them back afterwards.
class PublicGrantsAway {
public:
    // For each row of SHOW GRANTS FOR PUBLIC, the target is the text between " ON " and the last "
    // TO ". For example, with a row "GRANT SELECT ON `test`.* TO PUBLIC", mid(on + 4, to - on - 4)
    // gives "`test`.*".
    explicit PublicGrantsAway(const DbSettings& admin)
        : m_admin(admin)
    {
        const QueryRows rows = Test::await(DatabaseClient::of(m_admin)->query(u"SHOW GRANTS FOR PUBLIC"_s));
        QStringList revokes;
        for (const QueryRow& row : rows) {
            const QString grant = row.values().value(0).toString();
            const qsizetype on = grant.indexOf(u" ON "_s);
            const qsizetype to = grant.lastIndexOf(u" TO "_s);
            // Rows that are not GRANT statements, or whose " TO " does not come after " ON ", are
            // neither revoked nor restored.
            if (!grant.startsWith(u"GRANT "_s) || on < 0 || to < on)
                continue;
            // The grant is kept word for word so that the destructor can replay it unchanged.
            m_grants << grant;
            revokes << u"REVOKE ALL PRIVILEGES ON "_s + grant.mid(on + 4, to - on - 4) + u" FROM PUBLIC"_s;
        }
        run(revokes);
    }
    // Replays the saved GRANT statements, which puts back only what the constructor revoked.
    ~PublicGrantsAway() { run(m_grants); }

private:
    // A failure is only logged, not reported as a test failure, so restoring grants in the
    // destructor never aborts the test.
    void run(const QStringList& statements) const
    {
        const ScriptResult result = Test::await(DatabaseClient::of(m_admin)->runStatements(statements));
        if (!result.ok())
            qWarning("%s", qPrintable(*result.failure()->error));
    }

    DbSettings m_admin;
    QStringList m_grants;
};

/// A MariaDB user of its own, dropped afterwards; it may see no database at all.
class ServerUser {
public:
    ServerUser(const DbSettings& admin, const QString& name, const QString& password)
        : m_admin(admin)
        , m_name(name)
    {
        // Both hosts: a connection over 127.0.0.1 may be taken for localhost.
        const QStringList create { u"CREATE USER '%1'@'%' IDENTIFIED BY '%2'"_s.arg(name, password),
            u"CREATE USER '%1'@'localhost' IDENTIFIED BY '%2'"_s.arg(name, password) };
        QVERIFY(Test::await(DatabaseClient::of(m_admin)->runStatements(create)).ok());
    }
    // IF EXISTS lets the drop run even when only one of the two accounts was created; the result
    // is ignored.
    ~ServerUser()
    {
        const QStringList drop { u"DROP USER IF EXISTS '%1'@'%'"_s.arg(m_name),
            u"DROP USER IF EXISTS '%1'@'localhost'"_s.arg(m_name) };
        Test::await(DatabaseClient::of(m_admin)->runStatements(drop));
    }
    // The database name goes between backticks, and each grant covers both host forms, the same as
    // CREATE USER.
    void grantAllOn(const QString& database) const
    {
        const QStringList grant { u"GRANT ALL ON `%1`.* TO '%2'@'%'"_s.arg(database, m_name),
            u"GRANT ALL ON `%1`.* TO '%2'@'localhost'"_s.arg(database, m_name) };
        QVERIFY(Test::await(DatabaseClient::of(m_admin)->runStatements(grant)).ok());
    }

private:
    DbSettings m_admin;
    QString m_name;
};

} // namespace

class DbSettingsFormTest : public QObject {
    Q_OBJECT

private:
    // Qt calls init before every test function and cleanup after it, so each test function gets
    // its own Test::IsolatedStores instance, and it is gone before the next one starts.
    std::unique_ptr<Test::IsolatedStores> stores;

private Q_SLOTS:
    void init() { stores = std::make_unique<Test::IsolatedStores>(); }
    void cleanup() { stores.reset(); }

    // Every edit writes all the fields into the settings object.
    void writesEveryFieldBack_data()
    {
        QTest::addColumn<bool>("pickExisting");
        QTest::addColumn<DbType>("type");
        QTest::addColumn<QStringList>("typed"); // host, port, user, password, database
        QTest::addColumn<DbSettings>("expected");

        // Because expected.requireTls is true in this row, the test clicks the initially unchecked
        // TLS box; the password keeps its blanks while the other fields lose them.
        QTest::newRow("blanks around the texts are trimmed, not around the password; TLS required")
            << false << DbType::mysql
            << QStringList { u"  db.example.com "_s, u" 3307 "_s, u" ada "_s, u"  s3 cret "_s, u" shop "_s }
            << makeSettings(
                   DbType::mysql, u"db.example.com"_s, 3307, u"ada"_s, u"  s3 cret "_s, u"shop"_s, true);
        // "33o6" contains the letter o, so it does not parse as a number and the port falls back
        // to 3306.
        QTest::newRow("a port that is not a number is MySQL's default")
            << false << DbType::mysql
            << QStringList { u"localhost"_s, u"33o6"_s, u"root"_s, QString(), u"a"_s }
            << makeSettings(DbType::mysql, u"localhost"_s, 3306, u"root"_s, QString(), u"a"_s);
        // An empty port falls back to 5432 for PostgreSQL, so the default depends on the type.
        QTest::newRow("an empty port is PostgreSQL's default")
            << false << DbType::postgres
            << QStringList { u"pg.local"_s, QString(), u"postgres"_s, u"pw"_s, QString() }
            << makeSettings(DbType::postgres, u"pg.local"_s, 5432, u"postgres"_s, u"pw"_s, QString());
        // With pickExisting set, the database comes from the combo box's edit text rather than
        // from the plain name field.
        QTest::newRow("a database typed into the picker is trimmed")
            << true << DbType::postgres
            << QStringList { u"pg.local"_s, u"6432"_s, u"crm_admin"_s, u"x"_s, u"  crm  "_s }
            << makeSettings(DbType::postgres, u"pg.local"_s, 6432, u"crm_admin"_s, u"x"_s, u"crm"_s);
    }
    void writesEveryFieldBack()
    {
        QFETCH(bool, pickExisting);
        QFETCH(DbType, type);
        QFETCH(QStringList, typed);
        QFETCH(DbSettings, expected);

        // Empty host and user: nothing is listed, whatever the picker does.
        DbSettings settings
            = makeSettings(type, QString(), defaultPort(type), QString(), QString(), QString());
        // The form is handed `settings`, and the test reads that same object afterwards with no
        // call to fetch values, so every edit has to land in it directly.
        DbSettingsForm form(settings, { .lockType = false, .pickExisting = pickExisting });
        QSignalSpy edited(&form, &DbSettingsForm::edited);

        // Each setText changes the text by program, not by keyboard, and the test still expects
        // edited to fire and the settings to follow.
        child<QLineEdit>(form, "dbHost")->setText(typed[0]);
        child<QLineEdit>(form, "dbPort")->setText(typed[1]);
        child<QLineEdit>(form, "dbUser")->setText(typed[2]);
        child<QLineEdit>(form, "dbPassword")->setText(typed[3]);
        if (pickExisting)
            child<QComboBox>(form, "dbDatabase")->setEditText(typed[4]);
        else
            child<QLineEdit>(form, "dbDatabaseName")->setText(typed[4]);
        // The box starts unchecked, because makeSettings defaults requireTls to false, so one
        // click turns it on.
        if (expected.requireTls)
            child<QCheckBox>(form, "dbRequireTls")->click();

        QCOMPARE(settings, expected);
        QVERIFY(!edited.isEmpty());
        // The form is never shown or given focus here, so filling in host and user must not start
        // a listing.
        QVERIFY(!form.isListing());
    }

    // Switching the kind takes that kind's remembered connection and keeps the database name.
    void changingTheTypeRefillsTheConnection_data()
    {
        QTest::addColumn<DbSettings>("start");
        QTest::addColumn<std::optional<DbSettings>>("remembered");
        QTest::addColumn<DbSettings>("expected");

        // The remembered PostgreSQL connection has no database and requires TLS; the expected
        // result takes everything from it except the database, which is still "shop" from the
        // starting settings.
        const DbSettings pg
            = makeSettings(DbType::postgres, u"pg.internal"_s, 6543, u"analyst"_s, u"pw"_s, {}, true);
        QTest::newRow("to PostgreSQL, remembered with TLS required")
            << makeSettings(DbType::mysql, u"my.internal"_s, 3307, u"ada"_s, u"secret"_s, u"shop"_s)
            << std::optional<DbSettings>(pg)
            << makeSettings(DbType::postgres, u"pg.internal"_s, 6543, u"analyst"_s, u"pw"_s, u"shop"_s, true);
        // With nothing remembered, the switch yields localhost:3306, root, no password and no TLS,
        // and still keeps "shop".
        QTest::newRow("to MySQL, nothing remembered")
            << makeSettings(DbType::postgres, u"pg.internal"_s, 5432, u"analyst"_s, u"pw"_s, u"shop"_s, true)
            << std::optional<DbSettings>()
            << makeSettings(DbType::mysql, u"localhost"_s, 3306, u"root"_s, QString(), u"shop"_s);
    }
    void changingTheTypeRefillsTheConnection()
    {
        QFETCH(DbSettings, start);
        QFETCH(std::optional<DbSettings>, remembered);
        QFETCH(DbSettings, expected);
        // The connection is remembered before the form is built, so the type switch can find it.
        if (remembered)
            Test::await(RememberedConnections::remember(*remembered));

        DbSettings settings = start;
        DbSettingsForm form(settings);
        // A real size and a shown window give the segmented tabs geometry for the mouse click to
        // hit.
        form.resize(580, 420);
        form.show();
        // A list and a message are put in place first, so the last two checks prove that switching
        // the type clears both.
        form.showState({ u"shop"_s, u"crm"_s }, u"Connected. 2 databases found: pick one below."_s, false);

        // A tap on the other segment.
        auto* tabs = child<SegmentedTabs>(form, "dbType");
        // Segment 1 means PostgreSQL and segment 0 MySQL, matching the other checks in this test.
        const int other = expected.type == DbType::postgres ? 1 : 0;
        // The click lands in the middle of the right half or the left half of the tabs; with a
        // width of 200 that is x = 150 for PostgreSQL and x = 50 for MySQL.
        const QPoint at(other == 1 ? tabs->width() * 3 / 4 : tabs->width() / 4, tabs->height() / 2);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, at);

        // QTRY_COMPARE keeps running the event loop until the settings match or the wait times
        // out, because the refill does not have to finish during the click.
        QTRY_COMPARE(settings, expected);
        QCOMPARE(tabs->selected(), other);
        QCOMPARE(child<QLineEdit>(form, "dbHost")->text(), expected.host);
        QCOMPARE(child<QLineEdit>(form, "dbPort")->text(), QString::number(expected.port));
        QCOMPARE(child<QLineEdit>(form, "dbPassword")->text(), expected.password);
        QCOMPARE(child<QCheckBox>(form, "dbRequireTls")->isChecked(), expected.requireTls);
        QCOMPARE(child<QLineEdit>(form, "dbDatabaseName")->text(), u"shop"_s);
        QCOMPARE(form.message(), QString());
        QCOMPARE(form.databases(), QStringList());
    }

    // Tries both ways in, a click on the disabled tabs and a direct changeType call, and checks
    // that neither one changes the settings or moves the selection away from MySQL.
    void aLockedTypeStays()
    {
        DbSettings settings = makeSettings(DbType::mysql, u"localhost"_s, 3306, u"root"_s, {}, u"shop"_s);
        const DbSettings before = settings;
        DbSettingsForm form(settings, { .lockType = true, .pickExisting = false });
        form.resize(580, 420);
        form.show();
        auto* tabs = child<SegmentedTabs>(form, "dbType");
        QVERIFY(!tabs->isEnabled());
        QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(tabs->width() * 3 / 4, tabs->height() / 2));
        Test::await(form.changeType(DbType::postgres));
        QCOMPARE(settings, before);
        QCOMPARE(tabs->selected(), 0);
    }

    // When the picker lists the server's databases by itself.
    void listingStartsWhenItShould_data()
    {
        QTest::addColumn<bool>("pickExisting");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("listed");
        // "open" tests the listing that starts when the form is shown, and "focus" tests the one
        // that starts when the database field gets focus; "lists" says whether one should start.
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("lists");

        const QString ip = u"127.0.0.1"_s;
        QTest::newRow("on open with host and user")
            << true << ip << u"root"_s << QStringList() << u"open"_s << true;
        QTest::newRow("not on open without picking")
            << false << ip << u"root"_s << QStringList() << u"open"_s << false;
        QTest::newRow("not on open without a user")
            << true << ip << QString() << QStringList() << u"open"_s << false;
        // The blank host is trimmed when the settings are built, so the form sees an empty host.
        QTest::newRow("not on open with a blank host")
            << true << u"   "_s << u"root"_s << QStringList() << u"open"_s << false;
        QTest::newRow("on focus with nothing listed")
            << true << ip << u"root"_s << QStringList() << u"focus"_s << true;
        // A field that already has a list does not list again when it gets focus.
        QTest::newRow("not on focus with a list")
            << true << ip << u"root"_s << QStringList { u"shop"_s } << u"focus"_s << false;
    }
    void listingStartsWhenItShould()
    {
        QFETCH(bool, pickExisting);
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(QStringList, listed);
        QFETCH(QString, trigger);
        QFETCH(bool, lists);

        // The refused port makes every listing in this test fail quickly, so the final list must
        // equal the one put in place.
        DbSettings settings = refused();
        settings.host = host.trimmed();
        settings.user = user;
        DbSettingsForm form(settings, { .lockType = false, .pickExisting = pickExisting });
        QSignalSpy listing(&form, &DbSettingsForm::listingChanged);
        std::optional<Test::PoolHold> hold;
        // The listing that started when the form was shown is allowed to fail first; showState
        // then sets the list, and the spy is cleared so that only a listing started by focus is
        // counted.
        if (trigger == u"focus"_s) {
            form.show();
            QTRY_VERIFY(!form.isListing()); // the listing on open has failed
            form.showState(listed, QString(), false);
            listing.clear();
            hold.emplace(); // a refused connection fails at once: hold it while the form is looked at
            // The focus event is sent straight to the combo box's line edit, so no real window
            // focus is needed.
            QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
            QCoreApplication::sendEvent(child<QComboBox>(form, "dbDatabase")->lineEdit(), &focusIn);
        } else {
            hold.emplace();
            form.show();
        }
        // While a listing runs, the placeholder text says so; otherwise it asks the user to pick
        // or type a database.
        QCOMPARE(form.isListing(), lists);
        QCOMPARE(child<QComboBox>(form, "dbDatabase")->lineEdit()->placeholderText(),
            lists ? u"Listing the databases…"_s : u"Pick or type a database"_s);
        hold.reset();
        QTRY_VERIFY(!form.isListing());
        // A listing that runs emits listingChanged twice, once when it starts and once when it
        // ends; no listing means no signal.
        QCOMPARE(listing.size(), lists ? 2 : 0);
        // A listing that failed left the list as it was.
        QCOMPARE(form.databases(), listed);
    }

    void aSecondListingWaitsForTheFirst()
    {
        DbSettings settings = refused();
        DbSettingsForm form(settings, { .lockType = false, .pickExisting = true });
        QSignalSpy listing(&form, &DbSettingsForm::listingChanged);
        Test::PoolHold hold; // the first listing would otherwise fail before the second is asked for
        // The first request is kept and not awaited, so it keeps running while the hold is in
        // place.
        auto first = form.listDatabases();
        Test::await(form.listDatabases()); // skipped: the first still runs
        QVERIFY(form.isListing());
        hold.release();
        Test::await(std::move(first));
        // Two signals means a single start and a single end: the skipped second request emitted
        // nothing.
        QCOMPARE(listing.size(), 2);
    }

    // The answers of a form that went away, or of a request that a newer one replaced, are dropped.
    void lateAnswersAreDropped()
    {
        DbSettings settings = refused();
        auto* form = new DbSettingsForm(settings, { .lockType = false, .pickExisting = true });
        auto test = form->testConnection();
        auto list = form->listDatabases();
        // The form is deleted while both requests are still pending; they must then finish without
        // touching it, and the only check is that awaiting them completes.
        delete form;
        Test::await(std::move(test));
        Test::await(std::move(list));

        DbSettingsForm replaced(settings, { .lockType = false, .pickExisting = false });
        Test::PoolHold hold; // the refused test still runs when the type changes
        auto stale = replaced.testConnection();
        QVERIFY(replaced.isTesting());
        // Changing the type stops the pending test at once: isTesting turns false and the Test
        // button is enabled again before the refused connection has even answered.
        Test::await(replaced.changeType(DbType::postgres));
        QVERIFY(!replaced.isTesting());
        QVERIFY(child<QPushButton>(replaced, "dbTest")->isEnabled());
        hold.release();
        Test::await(std::move(stale));
        // When the stale MySQL answer arrives after the switch, it is dropped and leaves no
        // message.
        QCOMPARE(replaced.message(), QString()); // the refused MySQL test says nothing any more
    }

    void aRefusedPortShowsTheError_data()
    {
        QTest::addColumn<DbType>("type");
        QTest::newRow("mysql") << DbType::mysql;
        QTest::newRow("postgres") << DbType::postgres;
    }
    void aRefusedPortShowsTheError()
    {
        QFETCH(DbType, type);
        DbSettings settings = refused(type);
        DbSettingsForm form(settings);
        auto* button = child<QPushButton>(form, "dbTest");
        QSignalSpy testing(&form, &DbSettingsForm::testingChanged);
        Test::PoolHold hold; // a refused connection fails at once: hold it while the form is looked at
        button->click();
        QVERIFY(form.isTesting());
        // The Test button stays disabled for as long as a test is running.
        QVERIFY(!button->isEnabled());
        hold.release();
        QTRY_VERIFY(!form.isTesting());
        QVERIFY(button->isEnabled());
        QCOMPARE(testing.size(), 2);
        QVERIFY(form.messageIsError());
        // Only the start of the message is fixed, because the rest depends on the driver's error;
        // QVERIFY2 prints the full message if the check fails.
        QVERIFY2(
            form.message().startsWith(u"Could not connect to %1 at 127.0.0.1:1. "_s.arg(enumLabel(type))),
            qPrintable(form.message()));
        // Nothing that failed is remembered.
        QCOMPARE(Test::await(RememberedConnections::forType(type)).host, u"localhost"_s);
    }

    // Against the real servers.
    void listsAndTestsTheServer_data()
    {
        QTest::addColumn<DbType>("type");
        QTest::addColumn<bool>("pickExisting");
        QTest::newRow("mysql, picking") << DbType::mysql << true;
        QTest::newRow("mysql, typing") << DbType::mysql << false;
        QTest::newRow("postgres, picking") << DbType::postgres << true;
        QTest::newRow("postgres, typing") << DbType::postgres << false;
    }
    void listsAndTestsTheServer()
    {
        QFETCH(DbType, type);
        QFETCH(bool, pickExisting);
        VELMORA_REQUIRE_DB_SERVER(server, type);
        // The scratch database gives the listing a database that is sure to exist on the server.
        Test::ScratchDatabase scratch(server);

        DbSettings settings = server;
        DbSettingsForm form(settings, { .lockType = false, .pickExisting = pickExisting });
        form.show();
        // In typing mode no listing starts, so this wait passes at once.
        QTRY_VERIFY(!form.isListing());
        if (pickExisting) {
            // Listed on open; choosing an entry puts its name in the field and the settings.
            QVERIFY(form.databases().contains(scratch.settings.database));
            auto* picker = child<QComboBox>(form, "dbDatabase");
            QCOMPARE(picker->count(), form.databases().size());
            // Choosing an entry by index, with no typing, is enough to write its name into the
            // settings.
            picker->setCurrentIndex(picker->findText(scratch.settings.database));
            QCOMPARE(settings.database, scratch.settings.database);
        } else {
            QCOMPARE(form.databases(), QStringList());
        }

        Test::await(form.testConnection());
        QVERIFY2(!form.messageIsError(), qPrintable(form.message()));
        if (pickExisting) {
            const qsizetype count = form.databases().size();
            // The count covers the scratch database plus at least one more that the server lists,
            // and the message quotes it.
            QVERIFY(count > 1); // the scratch database and the server's own
            QCOMPARE(form.message(), u"Connected. %1 databases found: pick one below."_s.arg(count));
        } else {
            QCOMPARE(form.message(), connectedTo(server));
        }
        QCOMPARE(settings.database, pickExisting ? scratch.settings.database : QString());

        // A connection that worked is offered next time, without its database.
        DbSettings expected = server;
        expected.database.clear();
        QCOMPARE(Test::await(RememberedConnections::forType(type)), expected);
    }

    // "Require TLS" against a server without TLS: the test says why it failed, and once the box is
    // cleared the connection works and is remembered without the requirement.
    void requiringTlsOfAServerWithoutIt()
    {
        VELMORA_REQUIRE_SERVER(url, Test::kPlainMySqlVariable);
        DbSettings settings = Test::serverSettings(DbType::mysql, url);
        settings.requireTls = true;
        DbSettingsForm form(settings);
        auto* requireTls = child<QCheckBox>(form, "dbRequireTls");
        // The checkbox takes its state from the settings when the form is built.
        QVERIFY(requireTls->isChecked());

        Test::await(form.testConnection());
        QVERIFY(form.messageIsError());
        // A missing TLS offer gets a full explanation, not just the driver's error, and it names
        // the host and port that were tried.
        QCOMPARE(form.message(),
            u"Could not connect to MySQL at %1:%2. The server does not offer TLS, and this connection "
            u"requires "
            u"it. Turn on TLS on the server, or turn off \"Require TLS\"."_s.arg(settings.host)
                .arg(settings.port));
        QCOMPARE(Test::await(RememberedConnections::forType(DbType::mysql)).host, u"localhost"_s);

        // Clearing the box writes requireTls = false straight into the same settings object.
        requireTls->click();
        QVERIFY(!settings.requireTls);
        Test::await(form.testConnection());
        QCOMPARE(form.message(), connectedTo(settings));
        QVERIFY(!Test::await(RememberedConnections::forType(DbType::mysql)).requireTls);
    }

    void aServerWithoutUserDatabasesSaysWhereItConnected()
    {
        VELMORA_REQUIRE_DB_SERVER(server, DbType::mysql);
        Test::ScratchDatabase scratch(server);
        // Declared after the scratch database and before the user, so at the end the user is
        // dropped first, the grants go back next and the scratch database goes last.
        PublicGrantsAway noTestDatabases(server);
        // Taking the last eight characters of a unique name keeps the account name short and
        // different on every run.
        const QString name = u"nodb_"_s + Test::uniqueDatabaseName().right(8);
        ServerUser user(server, name, u"pw-nodb"_s);

        DbSettings settings = makeSettings(DbType::mysql, server.host, server.port, name, u"pw-nodb"_s, {});
        DbSettingsForm form(settings, { .lockType = false, .pickExisting = true });
        Test::await(form.testConnection());
        // With no database visible, the message is the plain connection line rather than a count
        // of zero.
        QCOMPARE(form.message(), connectedTo(settings));
        QCOMPARE(form.databases(), QStringList());

        // One database: the count, in the singular.
        user.grantAllOn(scratch.settings.database);
        Test::await(form.testConnection());
        // With one visible database, the message uses the singular "database".
        QCOMPARE(form.message(), u"Connected. 1 database found: pick one below."_s);
        QCOMPARE(form.databases(), QStringList { scratch.settings.database });
    }
};

QTEST_MAIN(DbSettingsFormTest)
#include "tst_db_settings_form.moc"
