/*
 * Tests the TypeScript language server end to end, against a real install made by npm.
 * initTestCase wraps npm in a shell script that logs each run and puts it first on PATH through
 * the tool environment overlay. It then starts two clients at once so that they share the install,
 * and keeps both for the first test. Later tests connect fresh servers to check completion,
 * diagnostics across incremental edits, process cleanup and reinstalling when the lockfile
 * changes. QTest runs the slots in declaration order, and the npm log carries across them: the
 * first test expects one logged run and the last expects two.
 */
#include "core/tool_environment.h"
#include "process_group.h"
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

// The real TypeScript language server, installed by the studio's own path into this test's data
// folder once (npm's cache, which scripts/test keeps between runs, saves the download).

namespace {

// Upper bound for awaits that may include an npm install; the other awaits rely on Test::await's
// own limit.
constexpr std::chrono::minutes kInstallGuard { 10 };

bool anyContains(const QStringList& lines, const QString& part)
{
    return std::any_of(
        lines.cbegin(), lines.cend(), [&](const QString& line) { return line.contains(part); });
}

// The lockfile bundled in Qt resources, compared byte for byte with the installed copy to show
// which lockfile the install used.
QByteArray shippedLockfile()
{
    QFile file(u":/language_servers/typescript/package-lock.json"_s);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

class TypescriptServerTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // File that the npm wrapper appends each command line to; tests count installs by reading it.
    QString m_npmLog;
    // Clients from initTestCase, kept so that twoStartsShareOneInstall can inspect them and shut
    // them down.
    QList<std::shared_ptr<LspClient>> m_firstStarts;

    // An empty argument yields the project folder itself, which is the value
    // launch().workingDirectory is compared against.
    QString api(const QString& file = {}) const
    {
        return m_dir.filePath(u"project/api"_s) + (file.isEmpty() ? QString() : u"/"_s + file);
    }

    /// A server for a file of the API, past the handshake.
    std::unique_ptr<LspClient> connectedServer(const QString& file)
    {
        auto client = Test::await(LanguageServers::start(LanguageServerKind::javascript, file));
        // The handshake is given the same directory the client was launched in.
        Test::await(client->initialize(client->launch().workingDirectory));
        return client;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        const QString folder = LanguageServers::typescriptFolder();
        // Removes the parent of the install folder so that every run starts with nothing installed
        // and the first start has to install.
        QDir(QFileInfo(folder).absolutePath()).removeRecursively();

        // npm as the studio finds it, but recording each run.
        const QString npm = QStandardPaths::findExecutable(u"npm"_s);
        QVERIFY2(!npm.isEmpty(), "The tests need npm.");
        m_npmLog = m_dir.filePath(u"npm.log"_s);
        // The script appends its arguments to the log, then execs the real npm with the same
        // arguments, so the install itself still happens.
        QVERIFY(Test::writeText(m_dir.filePath(u"bin/npm"_s),
            u"#!/bin/sh\necho \"$*\" >> '%1'\nexec '%2' \"$@\"\n"_s.arg(m_npmLog, npm)));
        QFile(m_dir.filePath(u"bin/npm"_s))
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ToolEnvironment::setOverlay(QMap<QString, QString> {
            { u"PATH"_s, m_dir.filePath(u"bin"_s) + u":"_s + qEnvironmentVariable("PATH") } });
        // Drops earlier lookups so that later ones go through the new PATH.
        LanguageServers::forgetLookups();

        QVERIFY(Test::writeText(api(u"package.json"_s), u"{ \"name\": \"api\", \"private\": true }\n"_s));
        // Two editors opened at once: both wait on one installation.
        auto first = LanguageServers::start(LanguageServerKind::javascript, api(u"src/routes/a.js"_s));
        auto second = LanguageServers::start(LanguageServerKind::javascript, api(u"src/b.js"_s));
        // Both starts are created before either is awaited, so they overlap and must wait on the
        // same installation.
        m_firstStarts.append(Test::await(std::move(first), kInstallGuard));
        m_firstStarts.append(Test::await(std::move(second), kInstallGuard));
    }

    void cleanupTestCase() { ToolEnvironment::setOverlay(std::nullopt); }

    void twoStartsShareOneInstall()
    {
        // One single ci line proves the two overlapping starts triggered only one install.
        QCOMPARE(Test::readText(m_npmLog), u"ci --ignore-scripts --no-audit --no-fund\n"_s);
        const QString entry
            = LanguageServers::typescriptFolder() + u"/node_modules/typescript-language-server/lib/cli.mjs"_s;
        for (const auto& client : std::as_const(m_firstStarts)) {
            QCOMPARE(client->launch().program, u"node"_s);
            QCOMPARE(client->launch().arguments, (QStringList { entry, u"--stdio"_s }));
            QCOMPARE(client->launch().workingDirectory, api());
            // Still starting, because these clients were never initialized.
            QCOMPARE(client->state(), LspClient::State::starting);
        }
        QFile lockfile(LanguageServers::typescriptFolder() + u"/package-lock.json"_s);
        QVERIFY(lockfile.open(QIODevice::ReadOnly));
        QCOMPARE(lockfile.readAll(), shippedLockfile());
        // Only the installed folder is left: the install ran in a folder beside it.
        QCOMPARE(QDir(QFileInfo(LanguageServers::typescriptFolder()).absolutePath())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList { u"typescript"_s });
        // Shuts them down so that their processes do not outlive this test.
        for (const auto& client : std::as_const(m_firstStarts))
            Test::await(client->shutdown());
    }

    void completesArrayMethods()
    {
        const QString file = api(u"src/routes/a.js"_s);
        auto client = connectedServer(file);
        client->didOpen(file, u"javascript"_s, u"[1, 2]."_s);
        const QList<LspCompletionItem> items = Test::await(client->completion(file, { 0, 7 }));
        QStringList labels;
        for (const LspCompletionItem& item : items)
            labels.append(item.label);
        QVERIFY2(labels.contains(u"map"_s), qPrintable(labels.join(u", "_s)));
        QVERIFY(labels.contains(u"filter"_s));
        Test::await(client->shutdown());
        QCOMPARE(client->state(), LspClient::State::closed);
    }

    void diagnosesAndFollowsIncrementalEdits()
    {
        const QString file = api(u"src/broken.js"_s);
        auto client = connectedServer(file);
        QList<LspDiagnostic> latest;
        int published = 0;
        // Counts only publishes for this file, so that later waits can tell a fresh publish from
        // an old one.
        connect(client.get(), &LspClient::diagnosticsPublished, this,
            [&](const QString& path, const QList<LspDiagnostic>& diagnostics) {
                if (path == file) {
                    latest = diagnostics;
                    ++published;
                }
            });

        // Text before the error takes more bytes than UTF-16 units: the columns must be converted.
        const QByteArray line = "const s = \"\xC3\xA9\xF0\x9F\x98\x80\"; const x = ;";
        client->didOpen(file, u"javascript"_s, QString::fromUtf8(line) + u"\n"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!latest.isEmpty(), 60000);
        // The byte index of the last ';' becomes a UTF-16 column; comparing it with the server's
        // range checks that the client converts columns.
        const int semicolon = LspColumns::utf16FromUtf8(line, int(line.lastIndexOf(';')));
        QCOMPARE(latest.first().range.start, (LspPosition { 0, semicolon }));
        QCOMPARE(latest.first().severity, 1);

        // Only the one character is sent; the server's copy becomes "const x = 1;".
        const int before = published;
        // An empty range at the semicolon inserts "1" before it.
        client->didChange(file, { { { { 0, semicolon }, { 0, semicolon } }, u"1"_s } });
        QTRY_VERIFY_WITH_TIMEOUT(published > before && latest.isEmpty(), 60000);

        // And an edit that breaks it again is seen too.
        client->didChange(file, { { { { 0, semicolon }, { 0, semicolon + 1 } }, u"("_s } });
        // The earlier edit replaced that "1" (semicolon to semicolon + 1) with "(", so errors must
        // return.
        QTRY_VERIFY_WITH_TIMEOUT(!latest.isEmpty(), 60000);
        Test::await(client->shutdown());
    }

    void leavesNoProcessBehind_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("shutdown") << u"shutdown"_s;
        QTest::newRow("stop") << u"stop"_s;
        QTest::newRow("destroyed") << u"destroyed"_s;
    }

    void leavesNoProcessBehind()
    {
        QFETCH(QString, end);
        const QString file = api(u"src/routes/a.js"_s);
        auto client = connectedServer(file);
        client->didOpen(file, u"javascript"_s, u"export const a = 1;\n"_s);
        // The client's process id serves as the process group to watch.
        const qint64 group = client->processId();
        // Waits until tsserver appears in the group, so that an empty group later means it was
        // actually stopped.
        QTRY_VERIFY_WITH_TIMEOUT(anyContains(Test::processGroupMembers(group), u"tsserver"_s), 60000);

        if (end == u"shutdown"_s)
            Test::await(client->shutdown());
        else if (end == u"stop"_s)
            client->stop();
        else
            client.reset();
        // Each of the three ways of ending must empty the group, including the client's
        // destruction after reset.
        QTRY_COMPARE(Test::processGroupMembers(group), QStringList());
        // After reset the pointer is null, so the state is checked only for shutdown and stop.
        if (client)
            QCOMPARE(client->state(), LspClient::State::closed);
    }

    void reinstallsFromAnotherLockfile()
    {
        const QString lockfile = LanguageServers::typescriptFolder() + u"/package-lock.json"_s;
        // An extra line break makes the installed lockfile differ from the shipped one.
        QVERIFY(Test::writeText(lockfile, Test::readText(lockfile) + u"\n"_s));
        LanguageServers::forgetLookups();
        QVERIFY(!Test::await(LanguageServers::typescriptEntry(), kInstallGuard).isEmpty());
        // A second ci line shows the changed lockfile caused a reinstall, and the check below
        // shows the shipped lockfile was restored.
        QCOMPARE(Test::readText(m_npmLog), u"ci --ignore-scripts --no-audit --no-fund\n"_s.repeated(2));
        QFile installed(lockfile);
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QCOMPARE(installed.readAll(), shippedLockfile());
        // The same lockfile again: no install.
        LanguageServers::forgetLookups();
        // The lockfiles now match, so the log must still hold two lines.
        Test::await(LanguageServers::typescriptEntry());
        QCOMPARE(Test::readText(m_npmLog), u"ci --ignore-scripts --no-audit --no-fund\n"_s.repeated(2));
    }
};

QTEST_GUILESS_MAIN(TypescriptServerTest)
#include "tst_typescript_server.moc"
