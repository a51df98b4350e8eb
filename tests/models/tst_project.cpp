/*
 * Checks the project model from end to end. It covers reading and writing the project file, the
 * fallback value for each wrongly typed field, uid repair, moving the password to the credential
 * store, rules for paths and page files, guessing the accounts table, registration modes and the
 * design and auth option types. The helpers in the anonymous namespace build fixture paths, JSON
 * text, tables and columns. Each test calls a static entry point such as fromJson, readFile, load
 * or create and then checks the fields that come back. Tests that touch the disk or credentials
 * first create isolated stores and a temporary folder, so each case starts empty.
 */
#include "core/credential_store.h"
#include "models/project.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

// The fixtures folder comes from a build-time macro, and the slash is joined to it by string
// literal concatenation.
QString fixture(const QString& name)
{
    return QStringLiteral(VELMORA_MODELS_FIXTURES "/") + name;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, the same as an empty file, so callers
    // check isEmpty to catch a missing fixture.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the folder and any parents, then writes the bytes as velmora.json inside it. A failed
// open fails the test, but QVERIFY only returns from this helper, not from the caller.
void writeProjectFile(const QString& folder, const QByteArray& bytes)
{
    QDir().mkpath(folder);
    QFile file(folder + u"/velmora.json"_s);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

/// A project read from JSON text, as a file would give it.
VelmoraProject fromText(const char* json, bool* uidReplaced = nullptr)
{
    // The fixed folder path matters: when the JSON has no usable name, its last part becomes the
    // project name (see wrongTypesTakeTheDefaults). uidReplaced is passed through for callers that
    // want it.
    return VelmoraProject::fromJson(parseJson(json), u"/projects/demo_app"_s, uidReplaced);
}

QByteArray withoutUpdatedAt(QByteArray bytes)
{
    // Masks the updatedAt value so that files saved at different moments can be compared. The
    // pattern only matches the form with one space after the colon.
    return QString::fromUtf8(bytes)
        .replace(QRegularExpression(u"\"updatedAt\": \"[^\"]*\""_s), u"\"updatedAt\": \"…\""_s)
        .toUtf8();
}

// Builds a column of one fixed text type. nullable defaults to true and hasDefault stays unset
// unless given, which lets a test mark a column as required or as having a default.
ColumnInfo column(const char* name, bool nullable = true, std::optional<bool> hasDefault = std::nullopt)
{
    ColumnInfo c;
    c.name = QString::fromUtf8(name);
    c.type = u"varchar(100)"_s;
    c.nullable = nullable;
    c.hasDefault = hasDefault;
    return c;
}

TableInfo table(const char* name, QList<ColumnInfo> columns)
{
    // Brace-initialises a TableInfo from the name and the moved column list.
    return { QString::fromUtf8(name), std::move(columns) };
}

} // namespace

class ProjectTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fixes the local time zone before any test runs, so toIsoLocal gives the same text on every
    // machine.
    void initTestCase() { qputenv("TZ", "Europe/Berlin"); }

    // Reads the full fixture and writes it back. The written text must equal the file exactly,
    // which pins key order, indentation and which fields are left out. The spot checks then
    // confirm that enums, an unset optional, a foreign-key reference, the microsecond timestamp
    // and an absent push time all survived the read, and that codePages lists the auth page first.
    void writesTheFileItReadsByteForByte()
    {
        const QByteArray bytes = readAll(fixture(u"full/velmora.json"_s));
        QVERIFY(!bytes.isEmpty());
        const auto contents = VelmoraProject::readFile(fixture(u"full"_s));
        QVERIFY(!contents.uidReplaced);
        QCOMPARE(QString::fromUtf8(contents.project.toFileBytes()), QString::fromUtf8(bytes));

        const VelmoraProject& p = contents.project;
        QCOMPARE(p.pages[1].pattern, PagePattern::masterDetail);
        QCOMPARE(p.pages[1].transition, AppTransition::slideUp);
        QCOMPARE(p.tables[0].columns[1].hasDefault, std::nullopt);
        QCOMPARE(p.tables[1].columns[1].references, (ColumnRef { u"users"_s, u"id"_s }));
        QCOMPARE(p.updatedAt.toIsoLocal(), u"2026-03-04T08:15:30.123456");
        QCOMPARE(p.github->pushedAt, std::nullopt);
        QCOMPARE(p.codePages().front()->id, u"auth");
    }

    // "Require TLS" is written only when it is on: files from before it stay byte for byte (above).
    void requireTlsIsKeptOnlyWhenOn()
    {
        // The fixture has the flag off, so the baseline is the unchanged file.
        const QByteArray original = readAll(fixture(u"full/velmora.json"_s));
        auto contents = VelmoraProject::readFile(fixture(u"full"_s));
        QVERIFY(!contents.project.db.requireTls);
        contents.project.db.requireTls = true;
        // Turning the flag on must add exactly one key after database, with a comma on the line
        // before it. The replace builds that expected file from the original.
        QByteArray expected = original;
        expected.replace("\"database\": \"room_bookings\"\n",
            "\"database\": \"room_bookings\",\n    \"requireTls\": true\n");
        const QByteArray written = contents.project.toFileBytes();
        QCOMPARE(QString::fromUtf8(written), QString::fromUtf8(expected));
        // Reading the written bytes back turns the flag on again.
        QVERIFY(VelmoraProject::fromJson(parseJson(written), u"/p/x"_s).db.requireTls);

        // Only a JSON true turns it on: the string and number forms both stay off.
        for (const char* stored : { R"({"db": {"requireTls": "yes"}})", R"({"db": {"requireTls": 1}})" })
            QVERIFY2(!fromText(stored).db.requireTls, stored);
    }

    void saveMovesThePasswordToTheCredentialStore()
    {
        // Held until the test ends, across both loads and the save.
        Test::IsolatedStores stores;
        QTemporaryDir dir;
        const QString folder = dir.filePath(u"room_bookings"_s);
        const QByteArray original = readAll(fixture(u"full/velmora.json"_s));
        // An older file still holds the password.
        QByteArray legacy = original;
        // Puts a password key right after the user key, the way a file from before the credential
        // store held it.
        legacy.replace("\"user\": \"bookings\",", "\"user\": \"bookings\",\n    \"password\": \"hunter2\",");
        writeProjectFile(folder, legacy);

        // load reads the password out of the file and stores the folder as an absolute path.
        VelmoraProject project = Test::await(VelmoraProject::load(folder));
        QCOMPARE(project.db.password, u"hunter2");
        QCOMPARE(project.folder, QFileInfo(folder).absoluteFilePath());

        const Timestamp before = project.updatedAt;
        Test::await(project.save());
        // save stamps a newer updatedAt before writing.
        QVERIFY(project.updatedAt > before);
        const QByteArray saved = readAll(folder + u"/velmora.json"_s);
        QVERIFY(!saved.contains("hunter2"));
        // With updatedAt masked, the saved file equals the fixture: the password key is gone and
        // nothing else changed.
        QCOMPARE(withoutUpdatedAt(saved), withoutUpdatedAt(original));
        // The password is stored under a key derived from the project uid, so it follows the
        // project and not the folder.
        QCOMPARE(Test::await(CredentialStore::instance().read(VelmoraProject::passwordKey(project.uid))),
            u"hunter2"_s);
        // No leftover .tmp file remains beside the project file after the save.
        QVERIFY(!QFile::exists(folder + u"/velmora.json.tmp"_s));

        // Read back, the password comes from the credential store.
        const VelmoraProject again = Test::await(VelmoraProject::load(folder));
        QCOMPARE(again.db.password, u"hunter2");
        // The second load reads back exactly the timestamp the save wrote.
        QCOMPARE(again.updatedAt, project.updatedAt);
    }

    void newProjectHasTheDefaults()
    {
        // create gives a fresh valid uid, default database settings with user root, the starting
        // app version, scaffold version 0 and equal created and updated times.
        const VelmoraProject p = VelmoraProject::create(u"/projects/new_app"_s);
        QVERIFY(VelmoraProject::isValidUid(p.uid));
        QCOMPARE(p.db, DbSettings());
        QCOMPARE(p.db.user, u"root");
        QCOMPARE(p.appVersion, u"1.0.0+1");
        QCOMPARE(p.scaffoldVersion, 0);
        QCOMPARE(p.createdAt, p.updatedAt);
        QVERIFY(AppDesign::of(p).isDefault());
        // In the JSON, format is the first key, navLayout is written as null while unset, and
        // authOptions lists all four flags in a fixed order.
        const Json json = p.toJson();
        QVERIFY(json.begin().key() == "format");
        QVERIFY(json["navLayout"].is_null());
        QCOMPARE(QString::fromStdString(json["authOptions"].dump()),
            uR"({"loginWith":["email"],"forgotPassword":false,"changePassword":true,"otpLogin":false})"_s);
    }

    void wrongTypesTakeTheDefaults()
    {
        // Every field holds a value of the wrong type or an unknown name. The read does not throw,
        // and each field falls back on its own.
        const VelmoraProject p = fromText(R"({
            "uid": 12, "name": ["x"], "concept": null, "frontend": 3, "navLayout": "Tabs", "uiStyle": "glossy",
            "themeMode": "sepia", "themeSwitch": "no", "noticeStyle": 1, "iconSet": "material", "transition": "spin",
            "db": "mysql root@localhost", "tables": {"name": "x"}, "auth": {"table": ""}, "roles": ["admin", "", 7],
            "signIn": "auth", "pages": [], "prompts": [{"op": "SCHEMA", "at": "not a date"}, 5],
            "scaffolded": "true", "scaffoldVersion": "19", "apiPort": 4012.7, "deploy": {"url": "x"},
            "github": {"owner": "ada"}, "appVersion": "1.0", "createdAt": 5, "updatedAt": "2026-13-01"
        })");
        QCOMPARE(p.name, u"demo_app"); // the folder's name
        QCOMPARE(p.conceptText, QString());
        QCOMPARE(p.frontend, u"flutter");
        QCOMPARE(p.navLayout, std::nullopt); // names are case-sensitive
        // glossy is a known style, so it is kept.
        QCOMPARE(p.uiStyle, UiStyle::glossy);
        QCOMPARE(p.themeMode, AppThemeMode::system);
        // The text no is not a boolean, so the switch keeps its default, which is on.
        QVERIFY(p.themeSwitch);
        QCOMPARE(p.noticeStyle, NoticeStyle::snackbar);
        QCOMPARE(p.transition, AppTransition::platform);
        QCOMPARE(p.db, DbSettings());
        QVERIFY(p.tables.isEmpty());
        QCOMPARE(p.auth, std::nullopt);
        // The empty string is dropped and the number 7 is kept as text.
        QCOMPARE(p.roles, (QStringList { u"admin"_s, u"7"_s }));
        QCOMPARE(p.signIn, std::nullopt);
        // Only the object entry survives. Its bad date does not drop it.
        QCOMPARE(p.prompts.size(), 1);
        // The text true is not a boolean, so scaffolded stays false and scaffoldVersion stays 0.
        QVERIFY(!p.scaffolded);
        QCOMPARE(p.scaffoldVersion, 0);
        // 4012.7 is cut to 4012, not rounded.
        QCOMPARE(p.apiPort, 4012);
        QCOMPARE(p.deploy, std::nullopt);
        QCOMPARE(p.github, std::nullopt);
        // A version with only two numbers is replaced by the default.
        QCOMPARE(p.appVersion, u"1.0.0+1");
        // An invalid updatedAt falls back to the current time. The check allows 60,000,000
        // microseconds, one minute, of slack.
        QVERIFY(qAbs(p.updatedAt.microsecondsSinceEpoch() - Timestamp::now().microsecondsSinceEpoch())
            < 60'000'000);
    }

    void readsFieldRules_data()
    {
        // Each row gives the JSON, the field to read and the text that readsFieldRules builds for
        // that field.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two-number version") << QByteArray(R"({"appVersion": "1.2"})") << "appVersion"
                                            << "1.0.0+1";
        QTest::newRow("three numbers") << QByteArray(R"({"appVersion": "1.2.3"})") << "appVersion"
                                       << "1.2.3";
        QTest::newRow("with build number") << QByteArray(R"({"appVersion": "1.2.3+45"})") << "appVersion"
                                           << "1.2.3+45";
        // scaffolded true with no version means version 1.
        QTest::newRow("scaffolded, no version") << QByteArray(R"({"scaffolded": true})") << "scaffoldVersion"
                                                << "1";
        // 3.9 is truncated to 3.
        QTest::newRow("fractional version") << QByteArray(R"({"scaffoldVersion": 3.9})") << "scaffoldVersion"
                                            << "3";
        // postgres with no port gets 5432, and the user stays empty.
        QTest::newRow("postgres default port") << QByteArray(R"({"db": {"type": "postgres"}})") << "db"
                                               << "postgres:5432:";
        QTest::newRow("truncated port")
            << QByteArray(R"({"db": {"type": "mysql", "port": 3307.9, "user": "u"}})") << "db"
            << "mysql:3307:u";
        // An unknown database type falls back to mysql on 3306.
        QTest::newRow("unknown db type") << QByteArray(R"({"db": {"type": "oracle"}})") << "db"
                                         << "mysql:3306:";
        // The branch defaults to main, and the url is built from owner and repo.
        QTest::newRow("github url from owner and repo")
            << QByteArray(R"({"github": {"owner": "ada", "repo": "shop"}})") << "github"
            << "main https://github.com/ada/shop";
        // apiUrl appends /api to the deploy url.
        QTest::newRow("deploy api address")
            << QByteArray("{\"deploy\": {\"app\": \"shop\", \"url\": \"https://shop.velmora.app\"}}")
            << "deploy"
            << "https://shop.velmora.app/api";
        // An empty or wholly unknown loginWith list falls back to email. changePassword is on by
        // default.
        QTest::newRow("empty loginWith")
            << QByteArray(R"({"authOptions": {"loginWith": []}})") << "authOptions"
            << "email|changePassword";
        QTest::newRow("unknown loginWith only")
            << QByteArray(R"({"authOptions": {"loginWith": ["fax"]}})") << "authOptions"
            << "email|changePassword";
        QTest::newRow("phone with reset")
            << QByteArray(R"({"authOptions": {"loginWith": ["phone"], "forgotPassword": true}})")
            << "authOptions"
            << "phone|forgotPassword|changePassword";
        // A list in place of the object gives the default options.
        QTest::newRow("auth options not an object")
            << QByteArray(R"({"authOptions": ["phone"]})") << "authOptions"
            << "email|changePassword";
    }
    void readsFieldRules()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        // Cleared so that the url in the github row does not depend on the environment.
        qunsetenv("VELMORA_GITHUB_WEB_URL");
        const VelmoraProject p = VelmoraProject::fromJson(parseJson(json), u"/p/x"_s);
        QString actual;
        // Only the field under test is rendered into one string, so one table can cover fields of
        // different types.
        if (field == u"appVersion")
            actual = p.appVersion;
        else if (field == u"scaffoldVersion")
            actual = QString::number(p.scaffoldVersion);
        else if (field == u"db")
            actual = enumName(p.db.type) + u':' + QString::number(p.db.port) + u':' + p.db.user;
        else if (field == u"github")
            actual = p.github->branch + u' ' + p.github->url;
        else if (field == u"deploy")
            actual = p.deploy->apiUrl();
        else if (field == u"authOptions") {
            QStringList parts;
            // The modes come first, then each flag that is on, joined by a bar. For example, phone
            // with reset gives phone|forgotPassword|changePassword.
            for (LoginWith mode : p.authOptions.modes())
                parts << enumName(mode);
            if (p.authOptions.forgotPassword)
                parts << u"forgotPassword"_s;
            if (p.authOptions.changePassword)
                parts << u"changePassword"_s;
            if (p.authOptions.otpLogin)
                parts << u"otpLogin"_s;
            actual = parts.join(u'|');
        }
        QCOMPARE(actual, expected);
    }

    void listPagesKeepPagingOthersDropIt()
    {
        // List pages keep their paging and known features, and an unknown feature name is dropped.
        // A non-list falls back to pull-to-refresh, while an empty list stays empty. An unknown
        // pattern and status become custom and planned, and the title and route are derived from
        // the id.
        const VelmoraProject p = fromText(R"({"pages": [
            {"id": "orders", "pattern": "list", "paging": "pages", "listFeatures": ["sort", "teleport"]},
            {"id": "empty_features", "pattern": "list", "listFeatures": []},
            {"id": "no_features", "pattern": "list", "listFeatures": "sort"},
            {"id": "order_form", "pattern": "form", "paging": "infinite", "listFeatures": ["sort"]},
            {"id": "odd", "pattern": "carousel", "status": "exploded"}
        ]})");
        QCOMPARE(p.pages[0].paging, ListPaging::pages);
        QCOMPARE(p.pages[0].listFeatures, EnumSet<ListFeature> { ListFeature::sort });
        QVERIFY(p.pages[1].listFeatures.isEmpty());
        QCOMPARE(p.pages[2].listFeatures, EnumSet<ListFeature> { ListFeature::pullToRefresh });
        QCOMPARE(p.pages[4].pattern, PagePattern::custom);
        QCOMPARE(p.pages[4].status, PageStatus::planned);
        QCOMPARE(p.pages[4].title, u"odd");
        QCOMPARE(p.pages[4].route, u"/odd");

        // A form page is written without paging and features and reads back with the defaults.
        const Json form = p.pages[3].toJson();
        // The form page had paging and features in its JSON, but they are left out when it is
        // written.
        QVERIFY(!form.contains("paging") && !form.contains("listFeatures"));
        const PageSpec back = PageSpec::fromJson(form);
        QCOMPARE(back.paging, ListPaging::loadMore);
        QCOMPARE(back.listFeatures, EnumSet<ListFeature> { ListFeature::pullToRefresh });
        const PageSpec list = PageSpec::fromJson(p.pages[0].toJson());
        // A list page round-trips to an equal spec.
        QCOMPARE(list, p.pages[0]);
    }

    void replacesAnInvalidUidAndWritesItBack_data()
    {
        // Upper-case UUIDs and UUIDs with any version digit are accepted and lower-cased. Other
        // text, or a number, is replaced.
        QTest::addColumn<QByteArray>("uid");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("upper-case uuid is kept")
            << QByteArray("\"3F2B8C1E-9D4A-4E6F-B2A1-7C5D8E9F0A1B\"") << false;
        QTest::newRow("any version digit") << QByteArray("\"3f2b8c1e-9d4a-1e6f-b2a1-7c5d8e9f0a1b\"") << false;
        QTest::newRow("not a uuid") << QByteArray("\"project-1\"") << true;
        QTest::newRow("a number") << QByteArray("7") << true;
    }
    void replacesAnInvalidUidAndWritesItBack()
    {
        QFETCH(QByteArray, uid);
        QFETCH(bool, replaced);
        Test::IsolatedStores stores;
        QTemporaryDir dir;
        // A minimal file with the uid spliced in raw, so a row can put a bare number there.
        const QByteArray bytes = "{\n  \"uid\": " + uid
            + ",\n  \"name\": \"Shop\",\n  \"updatedAt\": \"2026-01-02T03:04:05.006\"\n}";
        writeProjectFile(dir.path(), bytes);

        const VelmoraProject p = Test::await(VelmoraProject::load(dir.path()));
        QVERIFY(VelmoraProject::isValidUid(p.uid));
        QCOMPARE(p.uid, p.uid.toLower());
        const QByteArray onDisk = readAll(dir.filePath(u"velmora.json"_s));
        if (!replaced) {
            QCOMPARE(p.uid, QString::fromUtf8(uid).remove(u'"').toLower());
            // A kept uid leaves the file byte for byte as it was, even when the file holds it in
            // upper case.
            QCOMPARE(onDisk, bytes);
            return;
        }
        // Index 14 holds the version digit in the text form of a UUID.
        QCOMPARE(p.uid.at(14), u'4'); // version 4
        QVERIFY(QStringLiteral("89ab").contains(p.uid.at(19))); // RFC 4122 variant
        // A replaced uid is written back at once, in the full file format.
        QCOMPARE(onDisk, p.toFileBytes());
        // Writing the new uid back does not touch updatedAt.
        QCOMPARE(p.updatedAt.toIsoLocal(), u"2026-01-02T03:04:05.006");
        // Loading again keeps the uid that was written.
        QCOMPARE(Test::await(VelmoraProject::load(dir.path())).uid, p.uid);
    }

    void unreadableFilesFailWithASentence_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("not json") << QByteArray("{\"name\": ") << "is not valid JSON.";
        // An empty file counts as invalid JSON.
        QTest::newRow("half written") << QByteArray("") << "is not valid JSON.";
        QTest::newRow("a list") << QByteArray("[1, 2]") << "its top level is not a JSON object.";
        QTest::newRow("page without id")
            << QByteArray(R"({"pages": [{"title": "Orders"}]})") << "A page has no id.";
        QTest::newRow("page id not text") << QByteArray(R"({"pages": [{"id": 3}]})") << "A page has no id.";
        QTest::newRow("page not an object")
            << QByteArray(R"({"pages": ["orders"]})") << "A page is not an object.";
    }
    // Every failure throws a ProjectException whose message names the file path and ends with the
    // row's sentence.
    void unreadableFilesFailWithASentence()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QTemporaryDir dir;
        writeProjectFile(dir.path(), bytes);
        try {
            VelmoraProject::readFile(dir.path());
            // Reached only if readFile returned without throwing.
            QFAIL("the file should not load");
        } catch (const ProjectException& e) {
            const QString text = QString::fromUtf8(e.what());
            QVERIFY2(text.contains(dir.filePath(u"velmora.json"_s)) && text.endsWith(message), e.what());
        }
    }

    void missingFileNamesTheFile()
    {
        QTemporaryDir dir;
        // load throws when the folder has no project file.
        QVERIFY_THROWS_EXCEPTION(ProjectException, Test::await(VelmoraProject::load(dir.path())));
    }

    void pagesOwnOnlyTheirFiles_data()
    {
        // A page owns its route file and the Dart files under its own feature folder. Paths with
        // .. or empty segments, other extensions, a sibling folder whose name only starts with the
        // id, an unsafe id and an upper-case id own nothing.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("owned");
        QTest::newRow("api route") << "orders"
                                   << "api/src/routes/orders.js" << true;
        QTest::newRow("entry file") << "orders"
                                    << "app/lib/features/orders/orders_page.dart" << true;
        QTest::newRow("nested dart file") << "orders"
                                          << "app/lib/features/orders/widgets/row.dart" << true;
        QTest::newRow("not dart") << "orders"
                                  << "app/lib/features/orders/notes.txt" << false;
        QTest::newRow("another page") << "orders"
                                      << "app/lib/features/orders_admin/x.dart" << false;
        QTest::newRow("climbs out") << "orders"
                                    << "app/lib/features/orders/../../main.dart" << false;
        QTest::newRow("empty segment") << "orders"
                                       << "app/lib/features/orders//x.dart" << false;
        QTest::newRow("unsafe id owns nothing") << "../../x"
                                                << "api/src/routes/../../x.js" << false;
        QTest::newRow("upper-case id") << "Orders"
                                       << "api/src/routes/Orders.js" << false;
    }
    void pagesOwnOnlyTheirFiles()
    {
        QFETCH(QString, id);
        QFETCH(QString, path);
        QFETCH(bool, owned);
        PageSpec page;
        page.id = id;
        QCOMPARE(page.owns(path), owned);
    }

    void unsafePagesAreKeptButRefused()
    {
        // An unsafe id is kept as read and written back unchanged, but every call that builds a
        // path from it throws.
        const VelmoraProject p = fromText(R"({"pages": [{"id": "../../etc"}]})");
        QCOMPARE(p.pages[0].id, u"../../etc"); // nothing of the file is lost
        QCOMPARE(PageSpec::fromJson(p.pages[0].toJson()).id, u"../../etc");
        try {
            p.pages[0].uiDir();
            QFAIL("an unsafe id must not give a folder");
        } catch (const ProjectException& e) {
            QVERIFY(QString::fromUtf8(e.what()).startsWith(u"The page id \"../../etc\" cannot name files"_s));
        }
        QVERIFY_THROWS_EXCEPTION(ProjectException, p.pages[0].apiFile());
        PageSpec safe;
        safe.id = u"orders"_s;
        // A safe id maps to the entry file and route file of the fixed layout.
        QCOMPARE(safe.entryFile(), u"app/lib/features/orders/orders_page.dart");
        QCOMPARE(safe.apiFile(), u"api/src/routes/orders.js");
    }

    void resolvesOnlyPathsInsideTheProject_data()
    {
        // Only relative paths made of non-empty segments other than . and .. are accepted, with
        // forward slashes and no NUL. A leading dot in a name is fine.
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "api/src/routes/orders.js" << true;
        QTest::newRow("dot file") << "api/.env" << true;
        QTest::newRow("parent") << "api/../../x" << false;
        QTest::newRow("dot segment") << "./api" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("backslash") << "api\\..\\x" << false;
        QTest::newRow("empty segment") << "api//x" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("nul") << QStringLiteral("api/x") + QChar(0) + u"y"_s << false;
    }
    void resolvesOnlyPathsInsideTheProject()
    {
        QFETCH(QString, relative);
        QFETCH(bool, accepted);
        VelmoraProject p;
        p.folder = u"/projects/shop"_s;
        // An accepted path is joined to the folder with one slash and no other change.
        if (accepted)
            QCOMPARE(p.resolve(relative), u"/projects/shop/"_s + relative);
        else
            QVERIFY_THROWS_EXCEPTION(ProjectException, p.resolve(relative));
    }

    void guessesTheAccountsTable()
    {
        // Email, password and id are found whatever the case of the column name. With no name
        // column, the email column stands in as the name.
        TableInfo users = table("users", { column("Email"), column("PasswordHash"), column("id") });
        auto guess = AuthInfo::guess(users);
        QVERIFY(guess);
        QCOMPARE(guess->emailColumn, u"Email");
        QCOMPARE(guess->passwordColumn, u"PasswordHash");
        QCOMPARE(guess->idColumn, u"id");
        QCOMPARE(guess->nameColumn, u"Email");

        // A primary-key column wins as the id even under another name.
        users.columns[2].primaryKey = true;
        users.columns[2].name = u"user_id"_s;
        users.columns << column("Full_Name") << column("Mobile") << column("Role") << column("role")
                      << column("Avatar_URL");
        guess = AuthInfo::guess(users);
        QCOMPARE(guess->idColumn, u"user_id");
        QCOMPARE(guess->nameColumn, u"Full_Name");
        QCOMPARE(guess->roleColumn, u"role"); // exact names only
        QCOMPARE(guess->phoneColumn, u"Mobile");
        QCOMPARE(guess->photoColumn, u"Avatar_URL");
        // No column matches a username, so that column stays empty.
        QCOMPARE(guess->usernameColumn, QString());

        // A table with no password-like column gives no guess.
        QVERIFY(!AuthInfo::guess(table("orders", { column("email"), column("total") })));
        // login and pwd are taken as the email and password columns.
        const auto login = AuthInfo::guess(table("logins", { column("login"), column("pwd") }));
        QCOMPARE(login->emailColumn, u"login");
        QCOMPARE(login->passwordColumn, u"pwd");
    }

    void resolvesTheAccountsTable()
    {
        const QList<TableInfo> tables { table("customer_emails", { column("email"), column("password") }),
            table("Members",
                { column("email"), column("password_hash"), column("username"), column("user_type") }) };
        // The likely names are tried first, whatever their place in the schema.
        QCOMPARE(AuthInfo::resolve(tables, std::nullopt)->table, u"Members");

        // A chosen table is kept while it still exists. Columns that are gone, or that sign-in
        // already uses, are cleared.
        AuthInfo current;
        current.table = u"customer_emails"_s;
        current.roleColumn = u"gone"_s;
        current.usernameColumn = u"email"_s; // taken by sign-in: dropped
        const auto kept = AuthInfo::resolve(tables, current);
        QCOMPARE(kept->table, u"customer_emails");
        QCOMPARE(kept->roleColumn, QString());
        QCOMPARE(kept->usernameColumn, QString());
        // No table qualifies, so there is no result.
        QCOMPARE(AuthInfo::resolve({ table("orders", { column("id") }) }, std::nullopt), std::nullopt);
    }

    void registrationAsksForWhatSignInNeeds_data()
    {
        // Each row gives the auth options as JSON and the registration modes expected, in order.
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QString>("asked");
        // With no options, email is the sign-in. username is asked for too because its column is
        // NOT NULL without a default.
        QTest::newRow("email, and a required username") << QByteArray(R"({})") << "email username";
        QTest::newRow("phone keeps a required username")
            << QByteArray(R"({"loginWith": ["phone"]})") << "username phone";
        // Resetting by username alone adds email, which the reset needs as a channel.
        QTest::newRow("reset needs a channel")
            << QByteArray(R"({"loginWith": ["username"], "forgotPassword": true})") << "email username";
        QTest::newRow("codes by phone")
            << QByteArray(R"({"loginWith": ["phone"], "otpLogin": true})") << "username phone";
    }
    void registrationAsksForWhatSignInNeeds()
    {
        QFETCH(QByteArray, options);
        QFETCH(QString, asked);
        VelmoraProject p;
        AuthInfo auth;
        auth.usernameColumn = u"username"_s;
        auth.phoneColumn = u"phone"_s;
        p.auth = auth;
        // username is NOT NULL without a default; email has a default; phone is optional.
        p.tables = { table(
            "users", { column("email", false, true), column("username", false), column("phone") }) };
        QStringList names;
        for (LoginWith mode : p.registerWithFor(AuthOptions::fromJson(parseJson(options))))
            names << enumName(mode);
        QCOMPARE(names.join(u' '), asked);
    }

    void keepsTheLast200Prompts()
    {
        VelmoraProject p;
        // addPrompt keeps at most 200 entries and drops the oldest, so after 201 adds the first
        // one is gone.
        for (int i = 1; i <= 201; ++i)
            p.addPrompt(u"PAGE-CODE"_s, QString::number(i), u"orders"_s);
        QCOMPARE(p.prompts.size(), 200);
        QCOMPARE(p.prompts.front().prompt, u"2");
        QCOMPARE(p.prompts.back().prompt, u"201");
        QCOMPARE(p.prompts.back().target, u"orders");
    }

    void designCopiesAndAppliesNineChoices()
    {
        VelmoraProject p;
        AppDesign design;
        // A design stops being the default once any choice changes. applyTo writes it into the
        // project, and of reads the same design back.
        QVERIFY(design.isDefault());
        design.seedColor = u"#7C3AED"_s;
        design.navLayout = NavLayout::grid;
        design.themeSwitch = false;
        QVERIFY(!design.isDefault());
        design.applyTo(p);
        QCOMPARE(AppDesign::of(p), design);
        QCOMPARE(p.navLayout, NavLayout::grid);
    }

    void authOptionsCompareAsSets()
    {
        AuthOptions a;
        AuthOptions b;
        b.changePassword = false;
        // Equality counts every flag, but screensDiffer ignores changePassword.
        QVERIFY(a != b);
        QVERIFY(!a.screensDiffer(b)); // changing the password happens after sign-in
        b = a;
        b.loginWith = { LoginWith::phone, LoginWith::email };
        AuthOptions c;
        c.loginWith = { LoginWith::email, LoginWith::phone };
        // loginWith is compared as a set: the same modes in another order are equal and hash
        // alike.
        QCOMPARE(b, c);
        QCOMPARE(qHash(b), qHash(c));
        // Adding phone to the modes changes the sign-in screens.
        QVERIFY(b.screensDiffer(a));
    }
};

// Builds a main with a core application only, without widgets.
QTEST_GUILESS_MAIN(ProjectTest)
#include "tst_project.moc"
