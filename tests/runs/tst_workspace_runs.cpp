// The workspace's run operations with real processes: the API of a Node project in a terminal
// (npm install on the first run, stop, restart, clear, colours), the app through the stand-in
// flutter (hot reload, the live API address), and moving the API to another port.

#include "controllers/terminal_controller.h"
#include "controllers/workspace_controller.h"
#include "core/registry.h"
#include "recording_app_files.h"
#include "runs_fixture.h"
#include "services/host_os.h"
#include "services/terminal/port_allocator.h"
#include "terminal_emulator.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

// Session ids under which the terminals keep the API's run and the app's run; RunLog and session()
// look runs up by these.
const QString kApi = QStringLiteral("api");
const QString kUi = QStringLiteral("ui");

/// A workspace whose base app writes the API's port where the test API reads it.
class ProbeWorkspace : public WorkspaceController {
public:
    // m_files is built by its member initialiser before this body runs, so the hook can be set on
    // it and then shared with the RecordingAppFiles that setAppFiles takes.
    explicit ProbeWorkspace(VelmoraProject project)
        : WorkspaceController(std::move(project))
    {
        // The hook is a coroutine, so the exception thrown below reaches whoever awaits the call.
        // changingThePortEdgeCases expects that message in the error toast.
        m_files->onCall = [this](const QString& call, const VelmoraProject& project) -> QCoro::Task<> {
            if (call != u"writeApiPort")
                co_return;
            // Recorded before the failWrite check, so a failing write is still listed.
            // changingThePortMovesARunningApi expects exactly one entry: the new port as a decimal
            // string.
            writes << QString::number(project.apiPort);
            if (failWrite)
                throw std::runtime_error("The API's settings could not be written.");
            // For port 8810 this writes "PORT=8810\n" to api/.env in the project.
            writeText(project.resolve(QStringLiteral("api/.env")),
                QStringLiteral("PORT=%1\n").arg(project.apiPort));
        };
        setAppFiles(std::make_unique<RecordingAppFiles>(m_files));
    }
    // Ports handed to writeApiPort, in call order, as decimal strings.
    QStringList writes;
    // While true, each writeApiPort throws before any file is written.
    bool failWrite = false;

private:
    // Held shared because the RecordingAppFiles given to setAppFiles keeps the same log, and the
    // hook set on it must stay reachable.
    std::shared_ptr<AppFilesLog> m_files = std::make_shared<AppFilesLog>();
};

/// Whether a cell of the terminal shows this ANSI colour (0 to 15) as its foreground.
bool showsColour(const TerminalEmulator& terminal, int ansi)
{
    // Scans every line the buffer holds. Blank cells are skipped, so only a printed character can
    // match the colour.
    const TerminalBuffer& buffer = terminal.buffer();
    for (int i = 0; i < buffer.lineCount(); ++i) {
        for (const TerminalCell& cell : buffer.line(i).cells) {
            if (!cell.isBlank() && cell.fg == TerminalColor::indexed(uint8_t(ansi)))
                return true;
        }
    }
    return false;
}

// Reads the project file from disk. It gives -1 when the file cannot be opened or has no numeric
// apiPort, and the edge-case test uses that -1 as "never saved".
int storedApiPort(const VelmoraProject& project)
{
    QFile file(project.projectFile());
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("apiPort")).toInt(-1);
}

} // namespace

// init and cleanup give each test function, and each data row, its own RunsBed. Sessions, folders
// and logs therefore never carry from one test to the next.
class WorkspaceRunsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before the first test function.
    void initTestCase() { prepareRunEnvironment(); }

    void init()
    {
        // A new bed per test: a fresh folder and a terminal controller with no sessions.
        m_bed = std::make_unique<RunsBed>();
        m_flutterLog = m_bed->dir.filePath(QStringLiteral("flutter.log"));
        // Points the flutter the runs start at a log file inside this bed.
        // theLiveApiAddressIsCheckedAndQuoted reads it back, expecting one argument per line.
        qputenv("VELMORA_FAKE_FLUTTER_LOG", m_flutterLog.toLocal8Bit());
    }
    // Drops the bed before the next init builds another.
    void cleanup() { m_bed.reset(); }

    // With scaffolded false, both run calls stop at the same guard. Each gives one info toast and
    // no session. The log listens on kApi, yet it also shows the app's toast, so toasts are logged
    // whatever the session.
    void runsNeedTheBaseApp()
    {
        VelmoraProject project = nodeProject(m_bed->dir.path(), freeApiPort());
        project.scaffolded = false;
        ProbeWorkspace workspace(project);
        RunLog log(m_bed->terminals, kApi);
        await(workspace.runApi());
        await(workspace.runApp(QStringLiteral("linux")));
        QCOMPARE(log.entries,
            (QStringList {
                "toast info: Create the base app first.", "toast info: Create the base app first." }));
        QCOMPARE(m_bed->terminals.sessionCount(), 0);
    }

    void theApiRunsStopsRestartsAndClears()
    {
        const int port = freeApiPort();
        ProbeWorkspace workspace(nodeProject(m_bed->dir.path(), port));
        RunLog log(m_bed->terminals, kApi);
        const QString listening = QStringLiteral("API listening on http://localhost:%1").arg(port);

        // The first run installs the packages, then runs the dev script.
        await(workspace.runApi());
        TerminalSession* session = m_bed->terminals.session(kApi);
        QCOMPARE(session->title, QStringLiteral("API"));
        QCOMPARE(session->command, QStringLiteral("npm install && npm run dev"));
        QCOMPARE(session->workingDirectory, workspace.project().apiDir());
        // The process prints asynchronously, so the screen is polled for up to kGuardMs.
        QTRY_VERIFY_WITH_TIMEOUT(screenOf(m_bed->terminals, kApi).contains(listening), kGuardMs);
        QVERIFY(workspace.apiRunning());
        // isFree false means a process now holds the port.
        QVERIFY(!PortGuard::isFree(port));
        // node_modules exists only because npm install ran in the API folder.
        QVERIFY(QFileInfo(workspace.project().resolve(QStringLiteral("api/node_modules"))).isDir());
        QVERIFY(showsColour(*session->controller->terminal(), 2)); // the green tick
        QVERIFY(showsColour(*session->controller->terminal(), 6)); // the cyan address

        await(workspace.stopApi());
        QCOMPARE(session->state, TerminalRunState::stopped);
        QVERIFY(!workspace.apiRunning());
        // Releasing the port can trail the stop, so this is polled.
        QTRY_VERIFY_WITH_TIMEOUT(PortGuard::isFree(port), kGuardMs);

        // Packages are there now: the next run goes straight to the dev script.
        await(workspace.runApi());
        // The pointer taken after the first run now shows the new command, so the API reuses one
        // session object across runs.
        QCOMPARE(session->command, QStringLiteral("npm run dev"));
        QTRY_VERIFY_WITH_TIMEOUT(!PortGuard::isFree(port), kGuardMs);

        // Restart goes through the terminals directly, without the workspace. In the log it
        // appears as "starting", then the old process's "stopped -1", then "running".
        m_bed->terminals.restart(kApi);
        QTRY_COMPARE_WITH_TIMEOUT(log.last(), QStringLiteral("running"), kGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(screenOf(m_bed->terminals, kApi).contains(listening), kGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(!PortGuard::isFree(port), kGuardMs);

        // Clearing only empties the screen: the process and the workspace's running flag stay as
        // they were.
        m_bed->terminals.clear(kApi);
        QVERIFY(!screenOf(m_bed->terminals, kApi).contains(QLatin1String("API listening")));
        QVERIFY(workspace.apiRunning());

        await(workspace.stopApi());
        // Traced: first run starting/running, stopApi stopped -1, second run starting/running,
        // restart starting/stopped -1/running, final stopApi stopped -1. A stopped run logs -1 as
        // its code.
        QCOMPARE(log.entries,
            (QStringList { "starting", "running", "stopped -1", "starting", "running", "starting",
                "stopped -1", "running", "stopped -1" }));
    }

    void anApiThatExitsWithAnErrorFails()
    {
        // The dev script is replaced by a node command that exits with code 3.
        ProbeWorkspace workspace(
            nodeProject(m_bed->dir.path(), freeApiPort(), QStringLiteral("node -e \\\"process.exit(3)\\\"")));
        // Creating node_modules first makes the run skip install. The command is then "npm run
        // dev", and the failure comes from the script alone.
        QDir(workspace.project().apiDir()).mkpath(QStringLiteral("node_modules"));
        RunLog log(m_bed->terminals, kApi);
        await(workspace.runApi());
        // The failed entry carries the process's exit code, 3.
        QTRY_COMPARE_WITH_TIMEOUT(log.last(), QStringLiteral("failed 3"), kGuardMs);
        QCOMPARE(m_bed->terminals.session(kApi)->command, QStringLiteral("npm run dev"));
    }

    // With the API folder removed, the run fails before any process starts: "failed -1" plus an
    // error toast naming the missing folder.
    void anApiFolderThatIsGoneIsReported()
    {
        ProbeWorkspace workspace(nodeProject(m_bed->dir.path(), freeApiPort()));
        QVERIFY(QDir(workspace.project().apiDir()).removeRecursively());
        RunLog log(m_bed->terminals, kApi);
        await(workspace.runApi());
        QCOMPARE(log.last(), QStringLiteral("failed -1"));
        // log.last() gave "failed -1" just above, while the final entry is this toast, so last()
        // does not simply return entries.last().
        const QString toast = log.entries.last();
        QVERIFY2(toast.startsWith(QLatin1String("toast error: The API could not start | Cannot start"))
                && toast.endsWith(
                    QStringLiteral("the folder \"%1\" does not exist.").arg(workspace.project().apiDir())),
            qPrintable(toast));
    }

    // Hot reload with no app running gives an info toast. A second runApp while one runs is
    // refused, and the first run's title is kept. Two reloads while running add a single success
    // toast between them.
    void theAppRunsOnceAndHotReloads()
    {
        ProbeWorkspace workspace(nodeProject(m_bed->dir.path(), freeApiPort()));
        RunLog log(m_bed->terminals, kUi);

        await(workspace.hotReload());
        await(workspace.runApp(QStringLiteral("linux")));
        const TerminalSession* session = m_bed->terminals.session(kUi);
        QCOMPARE(session->title, QStringLiteral("App (linux)"));
        QCOMPARE(session->command, QStringLiteral("flutter run -d linux"));
        QCOMPARE(session->workingDirectory, workspace.project().appDir());
        // Waits for "q Quit" on screen so the calls below meet a started app.
        QTRY_VERIFY_WITH_TIMEOUT(screenOf(m_bed->terminals, kUi).contains(QLatin1String("q Quit")), kGuardMs);

        await(workspace.runApp(QStringLiteral("chrome")));
        await(workspace.hotReload());
        QTRY_VERIFY_WITH_TIMEOUT(
            screenOf(m_bed->terminals, kUi).contains(QLatin1String("Performing hot reload...")), kGuardMs);
        await(workspace.hotReload(true));
        await(workspace.stopApp());
        await(workspace.hotReload());

        QCOMPARE(log.entries,
            (QStringList {
                "toast info: The app is not running.",
                "starting",
                "running",
                "toast info: The app is already running. Stop it first (Run app, Stop).",
                "toast success: Hot reload sent",
                "stopped -1",
                "toast info: The app is not running.",
            }));
        // The session still carries the linux title after the refused chrome run and the stop.
        QCOMPARE(session->title, QStringLiteral("App (linux)"));
    }

    // Each row pairs an address given to runApp with the exact text flutter must receive. An empty
    // second column means runApp refuses the address with one error toast.
    void theLiveApiAddressIsCheckedAndQuoted_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("passed"); // what flutter receives; empty: refused

        QTest::newRow("deployed address") << "https://shop-4f2a.velmora.app/api"
                                          << "https://shop-4f2a.velmora.app/api";
        QTest::newRow("port and path") << "http://127.0.0.1:8810/api/v1"
                                       << "http://127.0.0.1:8810/api/v1";
        QTest::newRow("plain path characters") << "https://a.example.com/x_y-z.~1/api"
                                               << "https://a.example.com/x_y-z.~1/api";
        // Leading and trailing white space is dropped before the address is passed on.
        QTest::newRow("surrounding white space") << " https://shop.velmora.app/api\n"
                                                 << "https://shop.velmora.app/api";

        // The rows from here on are refused: shell characters (;, $(), back quotes, a quote, a new
        // line, &&), a query, user info, another scheme or none, a port above 65535, a space in
        // the host, a host starting with a dash, and an empty address.
        QTest::newRow("command after ;") << "https://x.velmora.app/api; touch pwned"
                                         << "";
        QTest::newRow("command substitution") << "https://x.velmora.app/$(touch pwned)"
                                              << "";
        QTest::newRow("back quotes") << "https://x.velmora.app/`touch pwned`"
                                     << "";
        QTest::newRow("single quote") << "https://x.velmora.app/it's"
                                      << "";
        QTest::newRow("new line") << "https://x.velmora.app/api\ntouch pwned"
                                  << "";
        QTest::newRow("and") << "https://x.velmora.app/api&&touch pwned"
                             << "";
        QTest::newRow("query") << "https://x.velmora.app/api?debug=1"
                               << "";
        QTest::newRow("user info") << "https://me@x.velmora.app/api"
                                   << "";
        QTest::newRow("other scheme") << "file:///etc/passwd"
                                      << "";
        QTest::newRow("no scheme") << "x.velmora.app/api"
                                   << "";
        QTest::newRow("port too large") << "https://x.velmora.app:70000/api"
                                        << "";
        QTest::newRow("space in host") << "https://x .velmora.app/api"
                                       << "";
        QTest::newRow("host starts with a dash") << "https://-x.velmora.app/api"
                                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    // A refused address leaves no session at all. An accepted one gets the "live API" title, goes
    // into the command inside single quotes, and must reach flutter unchanged.
    void theLiveApiAddressIsCheckedAndQuoted()
    {
        QFETCH(QString, address);
        QFETCH(QString, passed);
        ProbeWorkspace workspace(nodeProject(m_bed->dir.path(), freeApiPort()));
        RunLog log(m_bed->terminals, kUi);

        await(workspace.runApp(QStringLiteral("linux"), address));
        if (passed.isEmpty()) {
            QCOMPARE(log.entries,
                (QStringList {
                    "toast error: The app was not started | The API address is not a plain http or "
                    "https address." }));
            // Refusal happens before any session exists, so session() gives null.
            QCOMPARE(m_bed->terminals.session(kUi), nullptr);
            return;
        }
        const TerminalSession* session = m_bed->terminals.session(kUi);
        QCOMPARE(session->title, QStringLiteral("App (linux, live API)"));
        QCOMPARE(
            session->command, QStringLiteral("flutter run -d linux --dart-define=API_URL='%1'").arg(passed));
        QTRY_VERIFY_WITH_TIMEOUT(screenOf(m_bed->terminals, kUi).contains(QLatin1String("q Quit")), kGuardMs);
        QFile recorded(m_flutterLog);
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        // One line per argument, plus an empty string after the final new line. The quotes are
        // gone here, so the shell took them as quoting and passed the address as part of one
        // argument.
        QCOMPARE(QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n')),
            (QStringList { "flutter", "run", "-d", "linux", "--dart-define=API_URL=" + passed, "" }));
        // No file named pwned may appear in the app folder after the run.
        QVERIFY(!QFile::exists(workspace.project().resolve(QStringLiteral("app/pwned"))));
    }

    // Every device HostOs::runDevices lists must start. An unknown id, an id carrying a shell
    // command and an empty id must be refused.
    void onlyKnownDevicesRun_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("runs");
        for (const RunDevice& device : HostOs::runDevices())
            QTest::newRow(qPrintable(device.id)) << device.id << true;
        QTest::newRow("unknown") << "ios" << false;
        QTest::newRow("a command") << "linux; touch pwned" << false;
        QTest::newRow("empty") << "" << false;
    }
    // A known device gives the command "flutter run -d <id>" and reaches running. Any other name
    // gives one error toast quoting the name and no session.
    void onlyKnownDevicesRun()
    {
        QFETCH(QString, device);
        QFETCH(bool, runs);
        ProbeWorkspace workspace(nodeProject(m_bed->dir.path(), freeApiPort()));
        RunLog log(m_bed->terminals, kUi);
        await(workspace.runApp(device));
        if (runs) {
            QCOMPARE(m_bed->terminals.session(kUi)->command, QStringLiteral("flutter run -d ") + device);
            QTRY_COMPARE_WITH_TIMEOUT(log.last(), QStringLiteral("running"), kGuardMs);
        } else {
            QCOMPARE(log.entries,
                (QStringList { QStringLiteral("toast error: The app was not started | There is no run device "
                                              "named \"%1\".")
                                   .arg(device) }));
            QCOMPARE(m_bed->terminals.session(kUi), nullptr);
        }
    }

    void changingThePortMovesARunningApi()
    {
        const int before = freeApiPort();
        // A second free port to move the API to.
        const int after = freeApiPort(before);
        ProbeWorkspace workspace(nodeProject(m_bed->dir.path(), before));
        // Installed already (as npm would have put it), so the runs are "npm run dev".
        const QDir api(workspace.project().apiDir());
        // node_modules makes every run here skip npm install. tint's package.json and index.js are
        // copied from the API's vendor/tint folder into it.
        api.mkpath(QStringLiteral("node_modules/tint"));
        for (const QString& name : { QStringLiteral("package.json"), QStringLiteral("index.js") })
            QVERIFY(QFile::copy(api.filePath(QStringLiteral("vendor/tint/") + name),
                api.filePath(QStringLiteral("node_modules/tint/") + name)));
        RunLog log(m_bed->terminals, kApi);
        // Logs each busy change with the current busy text; an empty text shows as "busy: ".
        connect(&workspace, &WorkspaceController::busyChanged, &log,
            [&] { log.entries << QStringLiteral("busy: ") + workspace.busy(); });

        await(workspace.runApi());
        QTRY_VERIFY_WITH_TIMEOUT(!PortGuard::isFree(before), kGuardMs);

        // The expected log below shows the order: busy is set, the running API stops, busy clears,
        // the success toast comes, and only then does the API start again on the new port.
        await(workspace.changeApiPort(after));
        QTRY_VERIFY_WITH_TIMEOUT(!PortGuard::isFree(after), kGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            screenOf(m_bed->terminals, kApi).contains(QStringLiteral("http://localhost:%1").arg(after)),
            kGuardMs);
        // The old port is freed once the old process is gone.
        QTRY_VERIFY_WITH_TIMEOUT(PortGuard::isFree(before), kGuardMs);

        QCOMPARE(log.entries,
            (QStringList { "starting", "running", "busy: Changing the API port", "stopped -1",
                "busy: ", QStringLiteral("toast success: The API now uses port %1").arg(after), "starting",
                "running" }));
        // Exactly one write, carrying the new port.
        QCOMPARE(workspace.writes, QStringList { QString::number(after) });
        // The new port reaches the project in memory, the saved project file and the registry
        // entry under "shop".
        QCOMPARE(workspace.project().apiPort, after);
        QCOMPARE(storedApiPort(workspace.project()), after);
        QCOMPARE(PortAllocator::registry().value(QStringLiteral("shop")).api, after);
    }

    void changingThePortEdgeCases()
    {
        const int port = freeApiPort();
        ProbeWorkspace workspace(nodeProject(m_bed->dir.path(), port));
        RunLog log(m_bed->terminals, kApi);
        connect(&workspace, &WorkspaceController::busyChanged, &log,
            [&] { log.entries << QStringLiteral("busy: ") + workspace.busy(); });

        // The same port: nothing at all.
        await(workspace.changeApiPort(port));
        QCOMPARE(log.entries, QStringList());
        QCOMPARE(storedApiPort(workspace.project()), -1); // never saved

        // Not a port.
        await(workspace.changeApiPort(70000));
        QCOMPARE(log.entries,
            (QStringList { "busy: Changing the API port",
                "toast error: Changing the API port | A port from 1 to "
                "65535.",
                "busy: " }));
        QCOMPARE(workspace.project().apiPort, port);
        log.entries.clear();

        // A write that fails: no success, nothing saved, no run.
        workspace.failWrite = true;
        // failWrite makes writeApiPort throw. The exception's message becomes the toast detail,
        // and busy is still cleared afterwards.
        await(workspace.changeApiPort(port + 1));
        QCOMPARE(log.entries,
            (QStringList { "busy: Changing the API port",
                "toast error: Changing the API port | The API's settings could not be written.", "busy: " }));
        QCOMPARE(storedApiPort(workspace.project()), -1);
        // The API was not running, so there is nothing to restart.
        QCOMPARE(m_bed->terminals.session(kApi), nullptr);
        // The API's files still hold the old port, and so do the project and the registry.
        QCOMPARE(workspace.project().apiPort, port);
        QCOMPARE(PortAllocator::registry().value(QStringLiteral("shop")).api, port);
        log.entries.clear();

        // A project without its base app takes the port without touching files; a stopped API
        // stays stopped.
        workspace.failWrite = false;
        workspace.writes.clear();
        workspace.project().scaffolded = false;
        // With scaffolded false, writeApiPort is not called, yet the new port is saved to the
        // project file. The API, stopped before, is not started.
        await(workspace.changeApiPort(port + 2));
        QCOMPARE(log.entries,
            (QStringList { "busy: Changing the API port",
                "busy: ", QStringLiteral("toast success: The API now uses port %1").arg(port + 2) }));
        QCOMPARE(workspace.writes, QStringList());
        QCOMPARE(storedApiPort(workspace.project()), port + 2);
        QCOMPARE(m_bed->terminals.session(kApi), nullptr);
    }

    // Two sessions are started straight through the terminals, with the workspace on the plan
    // view. showTerminal and toggleTerminal then move between that view and the terminal view.
    void showingAndHidingTheTerminal()
    {
        ProbeWorkspace workspace(nodeProject(m_bed->dir.path(), freeApiPort()));
        workspace.viewState().setView(WorkspaceView::plan);
        await(m_bed->terminals.run(kUi, RunSpec { "echo ui", m_bed->dir.path(), {} }, QStringLiteral("App")));
        await(
            m_bed->terminals.run(kApi, RunSpec { "echo api", m_bed->dir.path(), {} }, QStringLiteral("API")));
        // The session started last is the active one.
        QCOMPARE(m_bed->terminals.activeSession()->id, kApi);

        // RunSession::app selects the kUi session and switches to the terminal view. stageView
        // stays at plan.
        workspace.showTerminal(RunSession::app);
        QCOMPARE(workspace.view(), WorkspaceView::terminal);
        QCOMPARE(m_bed->terminals.activeSession()->id, kUi);
        QCOMPARE(workspace.stageView(), WorkspaceView::plan);
        // viewBeforeTerminal still holds plan after the second showTerminal, so toggling back
        // returns there.
        workspace.showTerminal(RunSession::api); // already shown: only the session changes
        QCOMPARE(m_bed->terminals.activeSession()->id, kApi);
        QCOMPARE(workspace.viewBeforeTerminal(), WorkspaceView::plan);

        workspace.toggleTerminal();
        QCOMPARE(workspace.view(), WorkspaceView::plan);
        // hideTerminal with the terminal already hidden leaves the view unchanged.
        workspace.hideTerminal(); // not shown: nothing
        QCOMPARE(workspace.view(), WorkspaceView::plan);
        workspace.toggleTerminal();
        QCOMPARE(workspace.view(), WorkspaceView::terminal);
        // Toggling back keeps the session that was active when the terminal was hidden.
        QCOMPARE(m_bed->terminals.activeSession()->id, kApi);
    }

private:
    // Rebuilt by init for every test and released by cleanup.
    std::unique_ptr<RunsBed> m_bed;
    // Path of flutter's argument log inside the current bed's folder.
    QString m_flutterLog;
};

QTEST_MAIN(WorkspaceRunsTest)
#include "tst_workspace_runs.moc"
