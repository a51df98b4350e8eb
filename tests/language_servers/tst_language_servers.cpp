/*
 * Tests the lookups behind the language servers: choosing a server kind by file extension, walking
 * up from a file to the nearest marker file for a project root, finding Dart on PATH, reading the
 * TypeScript server's entry script from its package.json, starting Dart in its app folder, and
 * reporting npm install failures. Each test builds its files in a QTemporaryDir, often with small
 * executable shell scripts where real tools would be, and points PATH at them through
 * ToolEnvironment's overlay with usePath. Lookups are cached, so usePath and cleanup both call
 * forgetLookups, and cleanup also drops the overlay before the next test.
 */
#include "core/tool_environment.h"
#include "services/language_servers/language_servers.h"
#include "services/language_servers/lsp_client.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

// Registers std::optional<LanguageServerKind> with the meta-type system, so QTest::addColumn and
// QFETCH can carry it as a data column.
Q_DECLARE_METATYPE(std::optional<Velmora::LanguageServerKind>)

namespace {

// Missing parent folders are created first. QVERIFY only returns from this helper, so a failed
// open does not stop the calling test. With `executable` set, the permissions become owner read,
// write and execute, so the script can be run through PATH.
void writeFile(const QString& path, const QByteArray& content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    if (executable)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void usePath(const QStringList& dirs)
{
    // Sets PATH to the folders joined with ':' and drops cached lookups, which would otherwise
    // keep the answer from the previous PATH.
    ToolEnvironment::setOverlay(QMap<QString, QString> { { u"PATH"_s, dirs.join(u':') } });
    LanguageServers::forgetLookups();
}

/// The failure message of a Dart lookup, or the executable found.
QString lookUpDart()
{
    // Turns a failed lookup into its message, so one string column can hold either a found path or
    // a failure text.
    try {
        return LanguageServers::dartExecutable();
    } catch (const LanguageServerUnavailable& unavailable) {
        return unavailable.message();
    }
}

} // namespace

class LanguageServersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Test mode points every QStandardPaths location at a test one, so anything the code under
    // test writes there stays out of the user's own folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void cleanup()
    {
        // Runs after every test function, so one test's PATH and cached lookups never reach the
        // next.
        ToolEnvironment::setOverlay(std::nullopt);
        LanguageServers::forgetLookups();
    }

    void picksAServerByExtension_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::optional<LanguageServerKind>>("kind");
        QTest::newRow("dart") << u"/p/app/lib/main.dart"_s << std::optional(LanguageServerKind::dart);
        // Extensions match whatever their case, as in ".DART" here and ".CJS" below.
        QTest::newRow("upper-case Dart") << u"/p/MAIN.DART"_s << std::optional(LanguageServerKind::dart);
        QTest::newRow("js") << u"/p/api/src/routes/index.js"_s
                            << std::optional(LanguageServerKind::javascript);
        QTest::newRow("mjs") << u"/p/a.mjs"_s << std::optional(LanguageServerKind::javascript);
        QTest::newRow("cjs") << u"/p/a.CJS"_s << std::optional(LanguageServerKind::javascript);
        // An empty optional means that no server handles the file.
        QTest::newRow("typescript is not ours") << u"/p/a.ts"_s << std::optional<LanguageServerKind>();
        QTest::newRow("json") << u"/p/package.json"_s << std::optional<LanguageServerKind>();
        QTest::newRow("no extension") << u"/p/Makefile"_s << std::optional<LanguageServerKind>();
        // Only the extension of the last path part counts, so a ".dart" folder further up does
        // not.
        QTest::newRow("dart in a folder name") << u"/p/x.dart/notes"_s << std::optional<LanguageServerKind>();
    }

    void picksAServerByExtension()
    {
        QFETCH(QString, path);
        QFETCH(std::optional<LanguageServerKind>, kind);
        QCOMPARE(LanguageServers::kindFor(path), kind);
    }

    void labelsTheServers()
    {
        QCOMPARE(labelOf(LanguageServerKind::dart), u"Dart analysis"_s);
        QCOMPARE(labelOf(LanguageServerKind::javascript), u"JavaScript language service"_s);
    }

    void findsTheProjectRoot_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("root");
        // Rows give the file relative to a temporary tree, the marker name and the expected root.
        // The tree holds app/pubspec.yaml, api/package.json, api/node_modules/pkg/package.json and
        // a folder named odd/package.json.
        QTest::newRow("a page's screen: the app folder")
            << u"app/lib/features/x/x_page.dart"_s << u"pubspec.yaml"_s << u"app"_s;
        QTest::newRow("a route: the api folder") << u"api/src/routes/x.js"_s << u"package.json"_s << u"api"_s;
        QTest::newRow("the marker's own folder") << u"api/server.js"_s << u"package.json"_s << u"api"_s;
        // The walk stops at the first ancestor holding the marker, so the nested package is chosen
        // over api.
        QTest::newRow("the nearest marker wins")
            << u"api/node_modules/pkg/lib/a.js"_s << u"package.json"_s << u"api/node_modules/pkg"_s;
        QTest::newRow("no marker: the file's own folder")
            << u"loose/deep/a.js"_s << u"velmora-no-such-marker.yaml"_s << u"loose/deep"_s;
        // A folder with the marker's name is not a marker, so nothing is found and the file's own
        // folder comes back.
        QTest::newRow("a folder named like the marker does not count")
            << u"odd/package.json/a.js"_s << u"package.json"_s << u"odd/package.json"_s;
    }

    void findsTheProjectRoot()
    {
        QFETCH(QString, file);
        QFETCH(QString, marker);
        QFETCH(QString, root);
        QTemporaryDir dir;
        writeFile(dir.filePath(u"app/pubspec.yaml"_s), "name: app\n");
        writeFile(dir.filePath(u"api/package.json"_s), "{}");
        writeFile(dir.filePath(u"api/node_modules/pkg/package.json"_s), "{}");
        QDir().mkpath(dir.filePath(u"odd/package.json"_s));
        // Only the markers exist on disk; the file itself is never created.
        QCOMPARE(LanguageServers::rootFor(dir.filePath(file), marker), dir.filePath(root));
    }

    void findsDart_data()
    {
        // Each PATH folder holds: "flutter+sdk", "flutter" (without its Dart SDK), "dart" or nothing.
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("found"); // "N/file" under folder N, or the failure
        QTest::newRow("flutter with its sdk")
            << QStringList { u""_s, u"flutter+sdk"_s, u"dart"_s } << u"1/cache/dart-sdk/bin/dart"_s;
        QTest::newRow("a flutter with its sdk beats an earlier dart")
            << QStringList { u"dart"_s, u"flutter+sdk"_s } << u"1/cache/dart-sdk/bin/dart"_s;
        QTest::newRow("a flutter without its sdk is passed over")
            << QStringList { u"flutter"_s, u"flutter+sdk"_s } << u"1/cache/dart-sdk/bin/dart"_s;
        QTest::newRow("flutter without its sdk, dart elsewhere")
            << QStringList { u"flutter"_s, u"dart"_s } << u"1/dart"_s;
        QTest::newRow("dart only") << QStringList { u""_s, u"dart"_s } << u"1/dart"_s;
        // When no SDK is found, the message differs depending on whether a flutter without its SDK
        // was seen.
        QTest::newRow("flutter without its sdk only") << QStringList {
            u"flutter"_s
        } << u"Flutter was found, but its Dart SDK is not downloaded yet: run flutter once in a terminal."_s;
        QTest::newRow("nothing") << QStringList { u""_s } << u"Flutter was not found on PATH."_s;
    }

    void findsDart()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, found);
        QTemporaryDir dir;
        QStringList dirs;
        // Folder i is named after its index, which matches the leading digit of `found`.
        for (qsizetype i = 0; i < folders.size(); ++i) {
            const QString folder = dir.filePath(QString::number(i));
            QDir().mkpath(folder);
            // Both flutter forms get the flutter script. Only "flutter+sdk" also gets
            // cache/dart-sdk/bin/dart beneath it.
            if (folders[i].startsWith(u"flutter"_s))
                writeFile(folder + u"/flutter"_s, "#!/bin/sh\n", true);
            if (folders[i] == u"flutter+sdk"_s)
                writeFile(folder + u"/cache/dart-sdk/bin/dart"_s, "#!/bin/sh\n", true);
            if (folders[i] == u"dart"_s)
                writeFile(folder + u"/dart"_s, "#!/bin/sh\n", true);
            // PATH therefore alternates folders with empty entries. For example, {f0, "", f1, ""}
            // joins to "f0::f1:".
            dirs << folder << QString(); // empty entries are skipped
        }
        usePath(dirs);
        // A leading digit marks a path relative to the temporary folder, and any other text is the
        // failure message itself. `found` is never empty in these rows, so front() is defined.
        const QString expected = found.front().isDigit() ? dir.filePath(found) : found;
        QCOMPARE(lookUpDart(), expected);
    }

    void remembersTheDartLookupUntilForgotten()
    {
        // A failed lookup is cached, so adding dart changes nothing until forgetLookups. After
        // that, the found path is cached as well, and it outlives the file's removal.
        QTemporaryDir dir;
        usePath({ dir.path() });
        QCOMPARE(lookUpDart(), u"Flutter was not found on PATH."_s);
        writeFile(dir.filePath(u"dart"_s), "#!/bin/sh\n", true);
        QCOMPARE(lookUpDart(), u"Flutter was not found on PATH."_s);
        LanguageServers::forgetLookups();
        QCOMPARE(lookUpDart(), dir.filePath(u"dart"_s));
        QFile::remove(dir.filePath(u"dart"_s));
        QCOMPARE(lookUpDart(), dir.filePath(u"dart"_s));
    }

    void startsDartInTheAppFolder()
    {
        // The script logs its working folder and its arguments beside itself. It then reads stdin
        // until stdin closes, so the process keeps running the way a server would.
        QTemporaryDir dir;
        // A Dart stand-in that records how it was started, then serves nothing.
        writeFile(dir.filePath(u"bin/dart"_s),
            "#!/bin/sh\npwd > \"$0.log\"\necho \"$@\" >> \"$0.log\"\ncat >/dev/null\n", true);
        writeFile(dir.filePath(u"project/app/pubspec.yaml"_s), "name: app\n");
        // /usr/bin and /bin stay on PATH so that the script can find cat.
        usePath({ dir.filePath(u"bin"_s), u"/usr/bin"_s, u"/bin"_s });
        // Nothing answers the client, so once start resolves it is still in the starting state.
        auto client = Test::await(LanguageServers::start(
            LanguageServerKind::dart, dir.filePath(u"project/app/lib/features/x/x_page.dart"_s)));
        QCOMPARE(client->state(), LspClient::State::starting);
        // QTRY_ keeps processing events until the script has written its log. The working folder
        // must be the folder holding pubspec.yaml, not the file's own lib/features/x folder.
        QTRY_COMPARE(Test::readText(dir.filePath(u"bin/dart.log"_s)),
            dir.filePath(u"project/app"_s)
                + u"\nlanguage-server --protocol=lsp --client-id=velmora --client-version=1\n"_s);
        client->stop();
    }

    void findsTheEntryScript_data()
    {
        QTest::addColumn<QByteArray>("manifest"); // the server package's package.json; empty: none
        QTest::addColumn<QString>("entry"); // under the package folder; empty: not found
        // bin may be a map keyed by command name, whose value may start with "./", or a single
        // string. Only the typescript-language-server entry counts, and it must name a file that
        // exists.
        QTest::newRow("bin as a map")
            << QByteArray("{\"bin\":{\"typescript-language-server\":\"./lib/cli.mjs\"}}") << u"lib/cli.mjs"_s;
        QTest::newRow("bin as a text") << QByteArray("{\"bin\":\"lib/cli.mjs\"}") << u"lib/cli.mjs"_s;
        QTest::newRow("bin naming another tool")
            << QByteArray("{\"bin\":{\"tsc\":\"lib/cli.mjs\"}}") << QString();
        QTest::newRow("bin to a missing file") << QByteArray("{\"bin\":\"lib/gone.mjs\"}") << QString();
        QTest::newRow("no bin") << QByteArray("{\"name\":\"typescript-language-server\"}") << QString();
        QTest::newRow("broken JSON") << QByteArray("{\"bin\":") << QString();
        QTest::newRow("no package") << QByteArray() << QString();
    }

    void findsTheEntryScript()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QString, entry);
        QTemporaryDir dir;
        const QString package = dir.filePath(u"node_modules/typescript-language-server"_s);
        // lib/cli.mjs always exists, so each row that expects no entry fails only because of its
        // manifest.
        writeFile(package + u"/lib/cli.mjs"_s, "");
        if (!manifest.isEmpty())
            writeFile(package + u"/package.json"_s, manifest);
        const std::optional<QString> expected
            = entry.isEmpty() ? std::nullopt : std::optional(package + u"/"_s + entry);
        // entryScriptIn gets the folder that holds node_modules, not the package folder.
        QCOMPARE(LanguageServers::entryScriptIn(dir.path()), expected);
    }

    void reportsAFailedInstall_data()
    {
        QTest::addColumn<QByteArray>("npm"); // the npm stand-in's script; empty: no npm on PATH
        QTest::addColumn<QString>("message");
        QTest::newRow("no npm") << QByteArray() << u"npm was not found on PATH."_s;
        QTest::newRow("npm fails") << QByteArray("exit 7\n")
                                   << u"Could not install the JavaScript language service (npm exit 7)."_s;
        // This npm creates the package folder but no package.json, so the install exits with 0 and
        // still finds no entry script.
        QTest::newRow("npm installs no entry script")
            << QByteArray("mkdir -p node_modules/typescript-language-server\n")
            << u"The JavaScript language service installed without its entry script."_s;
    }

    void reportsAFailedInstall()
    {
        QFETCH(QByteArray, npm);
        QFETCH(QString, message);
        QTemporaryDir bin;
        const QString log = bin.filePath(u"npm.log"_s);
        if (!npm.isEmpty()) {
            // Records its arguments and what it found in its folder, then does as the row says.
            writeFile(bin.filePath(u"npm"_s),
                "#!/bin/sh\nPATH=/usr/bin:/bin\necho \"$* | $(grep -c '\"version\": \"4.4.1\"' "
                "package-lock.json)\" >> '"
                    + log.toUtf8() + "'\n" + npm,
                true);
        }
        usePath({ bin.path() });
        const QString folder = LanguageServers::typescriptFolder();
        // Starting without an install folder makes typescriptEntry try to install.
        QDir(folder).removeRecursively();

        // Two attempts show that the failure is not cached: each attempt reaches the same message,
        // and with npm present each one runs npm.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            try {
                Test::await(LanguageServers::typescriptEntry());
                QFAIL("installed");
            } catch (const LanguageServerUnavailable& unavailable) {
                QCOMPARE(unavailable.message(), message);
            }
        }
        // The failure is forgotten, so each start tried again; nothing half-made is left behind.
        if (!npm.isEmpty()) {
            // The count of 1 shows that npm ran in a folder that already held a package-lock.json
            // with the matching line, and the arguments show a ci run with scripts, audit and
            // funding turned off.
            QCOMPARE(Test::readText(log), u"ci --ignore-scripts --no-audit --no-fund | 1\n"_s.repeated(2));
        }
        // The parent folder must be empty, hidden entries included.
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(QDir(QFileInfo(folder).absolutePath())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }
};

// These tests need only QCoreApplication, not a GUI application.
QTEST_GUILESS_MAIN(LanguageServersTest)
#include "tst_language_servers.moc"
