// The scaffold's file rules on a real folder: names, the API's environment file, the shell's
// writes, the record of what was written and the copies of changed files, links, the sign-in
// reset. The tools (flutter, npm) are exercised in tst_build_app.
#include "core/dot_env.h"
#include "core/toasts.h"
#include "services/scaffold/scaffold_service.h"
#include "services/scaffold/scaffold_writer.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

using Test::readText;
using Test::writeText;

// Builds the project every test starts from: the folder given, a fixed MySQL or PostgreSQL
// connection (port 3306 for mysql, 5432 otherwise) and API port 8810. The name "My Shop!" is the
// one the names test expects to give the slug "my-shop", and it gives the API package its
// "my-shop-api" name.
VelmoraProject projectIn(const QString& folder, DbType type = DbType::mysql)
{
    VelmoraProject project = VelmoraProject::create(folder);
    // Creates the project folder on disk so each test has a real root to write into; later tests
    // make api/ inside it or put a file where api/ should be.
    QDir().mkpath(folder);
    project.name = u"My Shop!"_s;
    project.db.type = type;
    project.db.host = u"127.0.0.1"_s;
    project.db.port = type == DbType::mysql ? 3306 : 5432;
    project.db.user = u"shop"_s;
    project.db.password = u"s3cret"_s;
    project.db.database = u"shop"_s;
    project.apiPort = 8810;
    return project;
}

} // namespace

// init() gives each test function a new temporary folder and a new project, so no file, record or
// backup left by one test or data row can change the next. The services under test are built on
// m_project and read its fields at each write, which is why tests change the project after
// building a service and still see the change in the next file written.
class ScaffoldServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // emplace() replaces the previous QTemporaryDir, and isValid() fails the test at once if
        // the folder could not be made.
        QVERIFY(m_dir.emplace().isValid());
        m_project = projectIn(m_dir->filePath(u"shop"_s));
    }
    // Resetting the optional destroys the QTemporaryDir, which removes the folder and everything
    // the test wrote in it.
    void cleanup() { m_dir.reset(); }

    // Each row pairs a project name with the expected slug and organisation. A name with no usable
    // letters, including one made only of non-Latin letters, gives "app". A slug may begin with a
    // digit or be a keyword, but the organisation then gets an "a" in front: "2 Factor" gives
    // "2-factor" and "com.a2factor", and "Class" gives "com.aclass".
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("organisation");
        QTest::newRow("words and punctuation") << u"My Shop!"_s << u"my-shop"_s << u"com.myshop"_s;
        QTest::newRow("nothing usable") << u"!!! ???"_s << u"app"_s << u"com.app"_s;
        QTest::newRow("non-Latin letters") << u"Магазин"_s << u"app"_s << u"com.app"_s;
        QTest::newRow("starts with a digit") << u"2 Factor"_s << u"2-factor"_s << u"com.a2factor"_s;
        QTest::newRow("a keyword") << u"Class"_s << u"class"_s << u"com.aclass"_s;
        QTest::newRow("digits only") << u"2024"_s << u"2024"_s << u"com.a2024"_s;
    }
    // Both values come from the project alone, so each row changes only the name.
    void names()
    {
        QFETCH(QString, name);
        m_project.name = name;
        QTEST(ScaffoldService::slug(m_project), "slug");
        QTEST(ScaffoldService::organisation(m_project), "organisation");
    }

    // Covers the first write of api/.env and a rewrite over a file the user edited: the generated
    // secret and the user's own keys survive, while the keys the project owns follow the project.
    void envFileFollowsTheProjectAndKeepsTheUsersSettings()
    {
        ScaffoldService service(m_project);
        // Set after the service is built, yet the write still sees it; a port of 0 is written as
        // 3000.
        m_project.apiPort = 0;
        Test::await(service.writeApiEnv());
        const QString path = m_project.resolve(u"api/.env"_s);
        DotEnv first = DotEnv::parse(readText(path));
        QCOMPARE(first.value(u"PORT"_s), u"3000"_s);
        // Kept to show that the rewrite reuses the secret instead of making a new one.
        const QString secret = first.value(u"JWT_SECRET"_s).value_or(QString());
        // The secret must be exactly 48 lowercase hexadecimal characters.
        QVERIFY2(QRegularExpression(u"^[0-9a-f]{48}$"_s).match(secret).hasMatch(), qPrintable(secret));
        QCOMPARE(first.value(u"SMTP_PORT"_s), u"587"_s);
        QCOMPARE(first.value(u"AUTH_TABLE"_s), u"users"_s);
        QCOMPARE(first.value(u"AUTH_PASSWORD_COLUMN"_s), u"password_hash"_s);
        // The file holds the database password and the secret, so its mode must be 0600; masking
        // with 07777 also requires the setuid, setgid and sticky bits to be clear.
        struct stat info { };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, 0600u);

        // The user adds mail settings and a key of their own; the database moves.
        writeText(path,
            readText(path)
                    .replace(u"SMTP_HOST="_s, u"SMTP_HOST=smtp.example.com"_s)
                    .replace(u"SMTP_PORT=587"_s, u"SMTP_PORT=2525"_s)
                    .replace(u"SMTP_PASS="_s, u"SMTP_PASS='p#ss word'"_s)
                + u"DB_LOG=true\nexport UPLOAD_DIR: /srv/uploads\n"_s);
        // Project fields the second write must carry into the file: the database host, the API
        // port, and the sign-in table and phone column.
        m_project.db.host = u"db.internal"_s;
        m_project.apiPort = 8811;
        AuthInfo auth;
        auth.table = u"members"_s;
        auth.phoneColumn = u"mobile"_s;
        m_project.auth = auth;
        Test::await(service.writeApiEnv());
        const DotEnv second = DotEnv::parse(readText(path));
        // The rewrite keeps the secret already in the file.
        QCOMPARE(second.value(u"JWT_SECRET"_s), secret);
        QCOMPARE(second.value(u"SMTP_HOST"_s), u"smtp.example.com"_s);
        QCOMPARE(second.value(u"SMTP_PORT"_s), u"2525"_s);
        // The user quoted this value by hand; it reads back without the quotes and with its '#'
        // and space intact.
        QCOMPARE(second.value(u"SMTP_PASS"_s), u"p#ss word"_s);
        QCOMPARE(second.value(u"DB_HOST"_s), u"db.internal"_s);
        QCOMPARE(second.value(u"PORT"_s), u"8811"_s);
        QCOMPARE(second.value(u"AUTH_TABLE"_s), u"members"_s);
        QCOMPARE(second.value(u"AUTH_PHONE_COLUMN"_s), u"mobile"_s);
        // Keys the studio does not own are kept, including one written with an export prefix and a
        // colon, which DotEnv still parses to its value.
        QCOMPARE(second.value(u"DB_LOG"_s), u"true"_s);
        QCOMPARE(second.value(u"UPLOAD_DIR"_s), u"/srv/uploads"_s);
        // The rewritten file still ends in a newline after the lines the user appended.
        QVERIFY(readText(path).endsWith(u'\n'));

        // A blank port comes back as the default.
        writeText(path, readText(path).replace(u"SMTP_PORT=2525"_s, u"SMTP_PORT="_s));
        Test::await(service.writeApiEnv());
        // A key the user emptied is filled again with its default, 587, instead of being left
        // empty.
        QCOMPARE(DotEnv::parse(readText(path)).value(u"SMTP_PORT"_s), u"587"_s);
    }

    // Port 0 means no port has been reserved, and both files then use 3000.
    void appConfigFollowsTheApiPort_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("written");
        QTest::newRow("none reserved yet") << 0 << u"3000"_s;
        QTest::newRow("reserved") << 8811 << u"8811"_s;
    }
    void appConfigFollowsTheApiPort()
    {
        // The app looks for the API where api/.env makes it listen.
        QFETCH(int, port);
        QFETCH(QString, written);
        m_project.apiPort = port;
        ScaffoldService service(m_project);
        // writeApiPort writes both the Dart config and the PORT key of api/.env, so the app and
        // the API agree on one number.
        Test::await(service.writeApiPort());
        const QString config = readText(m_project.resolve(u"app/lib/core/config.dart"_s));
        QVERIFY2(config.contains(u"const int _apiPort = %1;"_s.arg(written)), qPrintable(config));
        // No template placeholder may be left in the written config.
        QVERIFY(!config.contains(u"{{"_s));
        QCOMPARE(DotEnv::parse(readText(m_project.resolve(u"api/.env"_s))).value(u"PORT"_s), written);
    }

    // Each value needs quoting or escaping: a '#', spaces at the ends, one or both kinds of quote,
    // backslashes and a '$'. The empty row checks that an empty value reads back as empty.
    void envValuesReadBackExactly_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("bare") << u"Pa55w0rd_.-"_s;
        QTest::newRow("hash") << u"pa#ss"_s;
        QTest::newRow("spaces around") << u"  padded  "_s;
        QTest::newRow("single quote") << u"it's"_s;
        QTest::newRow("both quotes") << u"it's \"quoted\""_s;
        QTest::newRow("backslash n in single quotes") << u"a\\nb'c"_s;
        QTest::newRow("dollar and backslash") << u"$HOME\\x"_s;
        QTest::newRow("ends in a backslash") << u"abc\\"_s;
        QTest::newRow("empty") << QString();
    }
    void envValuesReadBackExactly()
    {
        QFETCH(QString, value);
        m_project.db.password = value;
        ScaffoldService service(m_project);
        Test::await(service.writeApiEnv());
        // The file is read back with the same DotEnv parser, so whatever quoting the writer chose
        // must give back exactly the value that went in.
        QCOMPARE(DotEnv::parse(readText(m_project.resolve(u"api/.env"_s))).value(u"DB_PASSWORD"_s), value);
    }

    // Two values the file cannot hold: a line break, or all three quotes (', " and `) at once,
    // which leaves no quote to wrap the value in. Each is refused with a sentence naming the key
    // and the file.
    void envRefusesWhatItCannotHold_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("line break") << u"two\nlines"_s
                                    << u"DB_PASSWORD cannot be written to api/.env: it holds a line break."_s;
        QTest::newRow("every quote")
            << u"a'b\"c`d"_s << u"DB_PASSWORD cannot be written to api/.env: it holds every kind of quote."_s;
    }
    void envRefusesWhatItCannotHold()
    {
        QFETCH(QString, password);
        QFETCH(QString, message);
        ScaffoldService service(m_project);
        // A valid file is written first, so the test can show that the refused write leaves it
        // exactly as it was.
        Test::await(service.writeApiEnv());
        const QString before = readText(m_project.resolve(u"api/.env"_s));
        m_project.db.password = password;
        try {
            Test::await(service.writeApiEnv());
            QFAIL("The value was written.");
        } catch (const std::exception& e) {
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
        // The value is refused before anything is written.
        QCOMPARE(readText(m_project.resolve(u"api/.env"_s)), before);
    }

    // Each kind of database must bring its own driver packages into the API's package.json and
    // none of the other kind's.
    void apiShellFollowsTheDatabaseKind_data()
    {
        QTest::addColumn<DbType>("type");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("mysql") << DbType::mysql << QStringList { u"\"mysql2\": \"^3.11.5\","_s }
                               << QStringList { u"\"pg\""_s, u"pg-hstore"_s };
        QTest::newRow("postgres") << DbType::postgres
                                  << QStringList { u"\"pg\": \"^8.13.1\","_s,
                                         u"\"pg-hstore\": \"^2.3.4\","_s }
                                  << QStringList { u"mysql2"_s };
    }
    void apiShellFollowsTheDatabaseKind()
    {
        QFETCH(DbType, type);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        m_project.db.type = type;
        ScaffoldService service(m_project);
        Test::await(service.writeApi());
        const QString manifest = readText(m_project.resolve(u"api/package.json"_s));
        const QJsonObject json = QJsonDocument::fromJson(manifest.toUtf8()).object();
        QCOMPARE(json.value(u"name"_s).toString(), u"my-shop-api"_s);
        // The four leading spaces place each expected line at the dependency level of the
        // pretty-printed manifest, with its version and trailing comma.
        for (const QString& line : present)
            QVERIFY2(manifest.contains(u"    "_s + line), qPrintable(line));
        // Absent words are searched in the whole manifest, so "pg", for example, may not appear
        // even outside the dependencies.
        for (const QString& word : absent)
            QVERIFY2(!manifest.contains(word), qPrintable(word));
        const QString db = readText(m_project.resolve(u"api/src/db.js"_s));
        // db.js selects the dialect that matches the project's kind of database.
        QVERIFY(db.contains(type == DbType::mysql ? u"dialect: 'mysql'"_s : u"dialect: 'postgres'"_s));
        QCOMPARE(
            readText(m_project.resolve(u"api/.gitignore"_s)), u"node_modules/\n.env\n*.log\nuploads/\n"_s);
        // The sign-in page was made, and its routes written once.
        QVERIFY(m_project.signIn.has_value());
        QCOMPARE(
            readText(m_project.resolve(u"api/src/routes/auth.js"_s)), ScaffoldService::defaultAuthRoutes());
        // writeApi also writes the access rules, the models index and the environment file in the
        // same pass.
        QVERIFY(QFileInfo::exists(m_project.resolve(u"api/src/access.g.js"_s)));
        QVERIFY(QFileInfo::exists(m_project.resolve(u"api/src/models/index.js"_s)));
        QVERIFY(QFileInfo::exists(m_project.resolve(u"api/.env"_s)));
    }

    // Checks the generated option files on both sides: the API's JavaScript module and the app's
    // Dart constants.
    void authOptionFiles()
    {
        m_project.appName = u"Bob's \"Shop\""_s;
        m_project.authOptions.loginWith = { LoginWith::email, LoginWith::username, LoginWith::phone };
        m_project.authOptions.otpLogin = true;
        const QString api = ScaffoldService::apiAuthOptions(m_project);
        QVERIFY(
            api.startsWith(u"// Written by Velmora from the project's authentication options: change them\n"
                           "// in Velmora (Authentication options), not here.\n"_s));
        // Double quotes inside the app name are escaped with backslashes in the JavaScript string,
        // and the apostrophe stays as it is.
        QVERIFY(api.contains(u"export const APP_NAME = \"Bob's \\\"Shop\\\"\";"_s));
        QVERIFY(api.contains(u"loginWith: Object.freeze([\"email\", \"username\", \"phone\"]),"_s));
        QVERIFY(api.contains(u"otpLogin: true,"_s));
        const QString app = ScaffoldService::appAuthOptions(m_project);
        QVERIFY(app.contains(u"const List<String> authLoginWith = [\"email\", \"username\", \"phone\"];"_s));
        // phone is among the login methods in the Dart list, yet authHasPhone is expected to be
        // false for this project, so the two values are not expected to move together.
        QVERIFY(app.contains(u"const bool authHasPhone = false;"_s));
    }

    // Covers rewrites over an existing scaffold: unchanged files are not touched, edited or
    // retired files are copied aside before they are replaced or removed, one toast lists what was
    // kept, and a record of written files lets a later run tell the studio's own text from the
    // user's.
    void writesOnlyWhatChangesAndKeepsCopiesOfChangedFiles()
    {
        m_project.scaffolded = true;
        ScaffoldService first(m_project);
        Test::await(first.writeApi());
        const QString server = m_project.resolve(u"api/src/server.js"_s);
        const QString errors = m_project.resolve(u"api/src/errors.js"_s);
        const QDateTime written = QFileInfo(errors).lastModified();

        // The user edits a shell file and their own sign-in routes; a retired file of an older
        // version is still there.
        writeText(server, u"// my own server\n"_s);
        writeText(m_project.resolve(u"api/src/routes/auth.js"_s), u"// my sign-in\n"_s);
        writeText(m_project.resolve(u"api/src/auth/router.js"_s), u"// retired\n"_s);
        {
            QFile file(errors);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Moves the file's time back one minute, so a rewrite in the second run would show as
            // a new time even on a filesystem with coarse timestamps.
            QVERIFY(file.setFileTime(written.addSecs(-60), QFileDevice::FileModificationTime));
        }
        const QDateTime before = QFileInfo(errors).lastModified();

        QSignalSpy toasts(&Toasts::instance(), &Toasts::posted);
        ScaffoldService second(m_project);
        Test::await(second.writeApi());

        // Unchanged bytes are not written again.
        QCOMPARE(QFileInfo(errors).lastModified(), before);
        // The edited shell file is replaced by the template text, trimmed and ending in one
        // newline.
        QCOMPARE(readText(server), ScaffoldService::templateText(u"api/src/server.js"_s).trimmed() + u'\n');
        // The sign-in routes are written only once, so the user's version stays.
        QCOMPARE(readText(m_project.resolve(u"api/src/routes/auth.js"_s)), u"// my sign-in\n"_s);
        // The retired file is removed after its copy is kept.
        QVERIFY(!QFileInfo::exists(m_project.resolve(u"api/src/auth/router.js"_s)));

        // The edited server and the retired file (which the studio never recorded) were kept.
        const QStringList backups
            = QDir(m_project.resolve(u".velmora/backups"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // A single run puts every copy in one folder under .velmora/backups.
        QCOMPARE(backups.size(), 1);
        const QString folder = u".velmora/backups/"_s + backups.front();
        QCOMPARE(readText(m_project.resolve(folder + u"/api/src/server.js"_s)), u"// my own server\n"_s);
        QCOMPARE(readText(m_project.resolve(folder + u"/api/src/auth/router.js"_s)), u"// retired\n"_s);
        // One info toast covers both files, lists them in the order shown and names the backup
        // folder.
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts[0][0].value<Toasts::Kind>(), Toasts::Kind::info);
        QCOMPARE(toasts[0][1].toString(),
            u"Kept a copy of 2 files you changed in %1 before replacing them: api/src/server.js, api/src/auth/router.js."_s
                .arg(folder));

        // The record holds what the studio wrote; a third run finds nothing to keep.
        const QJsonObject record
            = QJsonDocument::fromJson(readText(m_project.resolve(u".velmora/scaffold-files.json"_s)).toUtf8())
                  .object()
                  .value(u"files"_s)
                  .toObject();
        // The record is a JSON object whose "files" object has an entry for each written file,
        // keyed by its path from the project root.
        QVERIFY(record.contains(u"api/src/server.js"_s));
        toasts.clear();
        ScaffoldService third(m_project);
        Test::await(third.writeApi());
        // The third run finds every file equal to what the record says was written, so nothing is
        // copied and no toast is posted.
        QCOMPARE(toasts.size(), 0);
    }

    // A record that is not JSON counts as no record at all. Because every file on disk already
    // equals the text about to be written, nothing is copied and no toast is posted, and the write
    // leaves a valid record behind.
    void aCorruptRecordCountsAsNone()
    {
        m_project.scaffolded = true;
        ScaffoldService first(m_project);
        Test::await(first.writeApi());
        writeText(m_project.resolve(u".velmora/scaffold-files.json"_s), u"{ not json"_s);
        QSignalSpy toasts(&Toasts::instance(), &Toasts::posted);
        ScaffoldService second(m_project);
        Test::await(second.writeApi()); // every file still matches the new text: nothing to keep
        QCOMPARE(toasts.size(), 0);
        QVERIFY(
            QJsonDocument::fromJson(readText(m_project.resolve(u".velmora/scaffold-files.json"_s)).toUtf8())
                .isObject());
    }

    // The writer must never write or delete through a symbolic link that leads out of the project.
    void linksAreNeverFollowed()
    {
        QTemporaryDir outside;
        writeText(outside.filePath(u"keep.js"_s), u"// outside\n"_s);
        QDir().mkpath(m_project.resolve(u"api"_s));
        // A folder of the API that leads out of the project: refused, nothing written there.
        QVERIFY(QFile::link(outside.path(), m_project.resolve(u"api/src"_s)));
        ScaffoldService service(m_project);
        try {
            Test::await(service.writeApi());
            QFAIL("Wrote through a link.");
        } catch (const std::exception& e) {
            QVERIFY2(
                QString::fromUtf8(e.what()).contains(u"leads out of the project through a link"_s), e.what());
        }
        // The outside folder still holds only its own file, so nothing was written there.
        QCOMPARE(QDir(outside.path()).entryList(QDir::Files), QStringList { u"keep.js"_s });

        // A link among the models is deleted as a link; what it pointed at stays.
        QFile::remove(m_project.resolve(u"api/src"_s));
        QDir().mkpath(m_project.resolve(u"api/src/models"_s));
        QVERIFY(
            QFile::link(outside.filePath(u"keep.js"_s), m_project.resolve(u"api/src/models/helpers.js"_s)));
        // writeModels replaces the linked file with a regular file.
        Test::await(service.writeModels());
        QVERIFY(!QFileInfo(m_project.resolve(u"api/src/models/helpers.js"_s)).isSymLink());
        // The file the link pointed to keeps its text.
        QCOMPARE(readText(outside.filePath(u"keep.js"_s)), u"// outside\n"_s);
    }

    // Checks that a folder that cannot be made surfaces as a readable error starting with "Could
    // not write ", and that the project is not marked as scaffolded.
    void anUnwritableApiFolderGivesASentence()
    {
        // A file where the API's folder should be (a read-only folder would not stop root).
        writeText(m_project.resolve(u"api"_s), u"not a folder\n"_s);
        ScaffoldService service(m_project);
        try {
            Test::await(service.writeApi());
            QFAIL("Wrote where no folder can be made.");
        } catch (const std::exception& e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(u"Could not write "_s), e.what());
        }
        // The project is marked scaffolded only after a write that succeeds.
        QVERIFY(!m_project.scaffolded);
    }

    // Checks that writeNativeNames puts the app name into each platform file, escaped for that
    // file's format, and the slug of the project name into the Windows binary name.
    void nativeNamesFollowTheTitle()
    {
        // The platform files as flutter create (the stand-in) writes them.
        const QString failure = Test::createFlutterApp(m_project.folder);
        // An empty string means the app was created.
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const auto file
            = [&](const char* path) { return readText(m_project.resolve(QString::fromLatin1(path))); };
        const QString cache = m_project.resolve(u"app/build/windows/x64/CMakeCache.txt"_s);
        // A CMake cache that records the old binary name, "app".
        writeText(cache, u"BINARY_NAME:STRING=app\n"_s);

        m_project.name = u"Bob Shop"_s;
        m_project.appName = u"Bob's \"Café\" <&>"_s;
        ScaffoldService service(m_project);
        Test::await(service.writeNativeNames());
        // The app name as it must appear in XML and HTML: the double quotes, <, & and > become
        // entities, and the apostrophe stays.
        const QString xml = u"Bob's &quot;Café&quot; &lt;&amp;&gt;"_s;
        QVERIFY(file("app/android/app/src/main/AndroidManifest.xml")
                    .contains(u"android:label=\""_s + xml + u'"'));
        QVERIFY(file("app/ios/Runner/Info.plist")
                    .contains(u"<key>CFBundleDisplayName</key>\n\t<string>"_s + xml + u"</string>"_s));
        QVERIFY(file("app/web/index.html").contains(u"<title>"_s + xml + u"</title>"_s));
        QVERIFY(file("app/web/index.html")
                    .contains(u"name=\"apple-mobile-web-app-title\" content=\""_s + xml + u'"'));
        const QString manifest = file("app/web/manifest.json");
        // In manifest.json the name is stored through JSON, so parsing the file gives the app name
        // back unchanged.
        QCOMPARE(QJsonDocument::fromJson(manifest.toUtf8()).object().value(u"short_name"_s).toString(),
            m_project.appName);
        // The manifest is rewritten pretty-printed with four-space indentation and a final
        // newline.
        QVERIFY(manifest.startsWith(u"{\n    \"name\": "_s) && manifest.endsWith(u"}\n"_s));
        // In the Windows files the double quotes and the accented letter are dropped while <, &
        // and > stay, so Bob's "Café" <&> becomes Bob's Caf <&>.
        QVERIFY(file("app/windows/runner/main.cpp").contains(u"window.Create(L\"Bob's Caf <&>\""_s));
        QVERIFY(file("app/windows/runner/Runner.rc").contains(u"VALUE \"ProductName\", \"Bob's Caf <&>\""_s));
        // The executable is named from the slug of the project name, bob-shop, not from the app
        // name.
        QVERIFY(
            file("app/windows/runner/Runner.rc").contains(u"VALUE \"OriginalFilename\", \"bob-shop.exe\""_s));
        QVERIFY(file("app/windows/CMakeLists.txt").contains(u"set(BINARY_NAME \"bob-shop\")"_s));
        // The binary name changed from app to bob-shop, so the old build cache is removed.
        QVERIFY(!QFileInfo::exists(cache));

        // Renamed again: the binary name stays, so the build cache does; a manifest that is not
        // JSON is left alone while the other files follow.
        writeText(cache, u"BINARY_NAME:STRING=bob-shop\n"_s);
        writeText(m_project.resolve(u"app/web/manifest.json"_s), u"{ not json"_s);
        m_project.appName = u"Bob's Bikes"_s;
        Test::await(service.writeNativeNames());
        // The cache already names bob-shop, so it is kept.
        QVERIFY(QFileInfo::exists(cache));
        QCOMPARE(file("app/web/manifest.json"), u"{ not json"_s);
        QVERIFY(file("app/web/index.html").contains(u"<title>Bob's Bikes</title>"_s));
    }

    // Checks signInIsDefault and resetSignIn: the sign-in page counts as the default only while
    // its files are exactly the generated ones, and a reset brings that state back.
    void resetSignInAndTheDefaultTest()
    {
        ScaffoldService service(m_project);
        Test::await(service.writeApi());
        Test::await(service.writeAppShell());
        QVERIFY(service.signInIsDefault());

        // A second file in the sign-in folder: no longer the default, even with both unchanged.
        writeText(m_project.resolve(u"app/lib/features/auth/widgets/logo.dart"_s), u"// mine\n"_s);
        // The extra file alone is enough to make the page no longer the default.
        QVERIFY(!service.signInIsDefault());
        writeText(m_project.resolve(u"api/src/routes/auth.js"_s), u"// mine\n"_s);
        // A failed status, which the reset must set back to generated.
        m_project.signIn->status = PageStatus::failed;

        Test::await(service.resetSignIn());
        QVERIFY(service.signInIsDefault());
        // The reset removes the whole widgets folder the user added, not only the changed files.
        QVERIFY(!QFileInfo::exists(m_project.resolve(u"app/lib/features/auth/widgets"_s)));
        QCOMPARE(m_project.signIn->status, PageStatus::generated);
        // Confirmed by the user: nothing was kept aside.
        QVERIFY(!QFileInfo::exists(m_project.resolve(u".velmora/backups"_s)));
    }

private:
    // Optional so that init() can make a new folder and cleanup() can remove it for each test.
    std::optional<QTemporaryDir> m_dir;
    // Rebuilt by init() for each test inside the current temporary folder.
    VelmoraProject m_project;
    // Held for the whole life of the test object.
    Test::IsolatedStores m_stores;
};

// Runs the tests without a GUI application, since the scaffold needs no widgets.
QTEST_GUILESS_MAIN(ScaffoldServiceTest)
#include "tst_scaffold_service.moc"
