// The studio's terminal sessions over real PTYs and processes: the run states, stop and restart,
// closing, hot reload into the app's terminal and the coalesced status refresh.

#include "controllers/terminal_controller.h"
#include "embedded_terminal_events.h"
#include "manual_delay.h"
#include "runs_fixture.h"
#include "terminal_emulator.h"
#include "terminal_test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace Velmora::Test;
using namespace std::chrono_literals;

namespace {

const QString kApi = QStringLiteral("api");
const QString kUi = QStringLiteral("ui");

// Runs the command in the folder, with the third RunSpec field left empty.
RunSpec spec(const QString& command, const QString& folder)
{
    return RunSpec { command, folder, {} };
}

} // namespace

class TerminalSessionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        prepareRunEnvironment();
        // One scratch folder serves every test in this class.
        QVERIFY(m_dir.isValid());
    }

    // A fresh controller per test; cleanup closes all its sessions before destroying it, so no
    // process outlives its test.
    void init() { m_terminals = std::make_unique<TerminalController>(); }
    void cleanup()
    {
        if (m_terminals)
            m_terminals->closeAll();
        m_terminals.reset();
    }

    void aRunMovesThroughItsStates_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("folderMissing");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ends by itself")
            << "echo done" << false << QStringList { "starting", "running", "stopped 0" } << "done";
        QTest::newRow("exits with 1") << "echo broken; exit 1" << false
                                      << QStringList { "starting", "running", "failed 1" } << "broken";
        // A missing folder makes run throw PtyStartError, yet the log still goes through starting
        // and running before ending as failed -1, and nothing reaches the screen.
        QTest::newRow("cannot start")
            << "echo never" << true << QStringList { "starting", "running", "failed -1" } << "";
    }
    void aRunMovesThroughItsStates()
    {
        QFETCH(QString, command);
        QFETCH(bool, folderMissing);
        QFETCH(QStringList, log);
        QFETCH(QString, shown);
        RunLog runs(*m_terminals, kApi);
        // The "gone" subfolder is never created, which is what makes the start fail.
        const QString folder = folderMissing ? m_dir.filePath(QStringLiteral("gone")) : m_dir.path();

        bool threw = false;
        try {
            await(m_terminals->run(kApi, spec(command, folder), QStringLiteral("API")));
        } catch (const PtyStartError&) {
            threw = true;
        }
        // Only the row with the missing folder may throw.
        QCOMPARE(threw, folderMissing);
        // States arrive over time; RunLog writes an entry only when the state changes, so repeated
        // signals add nothing.
        QTRY_COMPARE_WITH_TIMEOUT(runs.states(), log, kGuardMs);

        const TerminalSession* session = m_terminals->session(kApi);
        QCOMPARE(session->title, QStringLiteral("API"));
        QCOMPARE(session->command, command);
        // hasRun is set even when the start fails.
        QCOMPARE(session->hasRun, true);
        QCOMPARE(m_terminals->isSessionBusy(kApi), false);
        QVERIFY(screenOf(*m_terminals, kApi).contains(shown));
    }

    void stoppingIsNoFailureAndRestartRunsTheCommandAgain()
    {
        RunLog runs(*m_terminals, kApi);
        // The shell prints its pid, then exec turns that same process into sleep, so the printed
        // pid is the one to watch.
        const QString command = QStringLiteral("echo pid $$; exec sleep 600");
        await(m_terminals->run(kApi, spec(command, m_dir.path()), QStringLiteral("API")));
        QTRY_VERIFY_WITH_TIMEOUT(screenOf(*m_terminals, kApi).contains(QLatin1String("pid ")), kGuardMs);
        const qint64 pid = firstPid();
        QVERIFY(isRunning(pid));
        QVERIFY(m_terminals->isSessionBusy(kApi));

        // stop sets the stopped state and exit code -1 at once; the process itself is waited for
        // below.
        m_terminals->stop(kApi);
        QCOMPARE(m_terminals->session(kApi)->state, TerminalRunState::stopped);
        QCOMPARE(m_terminals->session(kApi)->exitCode, -1);
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(pid), kGuardMs);

        // restart reruns the stored command; a different pid on screen marks the new process.
        m_terminals->restart(kApi);
        QTRY_VERIFY_WITH_TIMEOUT(firstPid() > 0 && firstPid() != pid, kGuardMs);
        const qint64 second = firstPid();
        QVERIFY(isRunning(second));
        QCOMPARE(runs.states(), (QStringList { "starting", "running", "stopped -1", "starting", "running" }));
        QCOMPARE(m_terminals->session(kApi)->command, command);

        // Running the session again stops the first run before the new one starts.
        await(
            m_terminals->run(kApi, spec(QStringLiteral("echo second"), m_dir.path()), QStringLiteral("API")));
        QTRY_COMPARE_WITH_TIMEOUT(runs.last(), QStringLiteral("stopped 0"), kGuardMs);
        // From the sixth entry on: the new run enters starting before the old run's stop is
        // recorded, then the echo runs and ends with 0.
        QCOMPARE(runs.states().mid(5), (QStringList { "starting", "stopped -1", "running", "stopped 0" }));
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(second), kGuardMs);
    }

    // On an unknown id every call is a no-op: no panelChanged signal, no active session, index 0,
    // and send returns false.
    void restartAndStopNeedASessionWithACommand()
    {
        QSignalSpy panel(m_terminals.get(), &TerminalController::panelChanged);
        m_terminals->restart(kUi);
        m_terminals->stop(kUi);
        m_terminals->clear(kUi);
        m_terminals->closeSession(kUi);
        m_terminals->setActiveId(kUi);
        QVERIFY(!m_terminals->send());
        QCOMPARE(panel.count(), 0);
        QCOMPARE(m_terminals->activeSession(), nullptr);
        QCOMPARE(m_terminals->activeIndex(), 0);
    }

    void closingASessionKillsItsProcess()
    {
        await(m_terminals->run(kUi, spec(QStringLiteral("echo ui"), m_dir.path()), QStringLiteral("App")));
        await(m_terminals->run(
            kApi, spec(QStringLiteral("echo pid $$; exec sleep 600"), m_dir.path()), QStringLiteral("API")));
        // The session that ran last becomes active, at index 1.
        QCOMPARE(m_terminals->activeSession()->id, kApi);
        QCOMPARE(m_terminals->activeIndex(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(screenOf(*m_terminals, kApi).contains(QLatin1String("pid ")), kGuardMs);
        const qint64 pid = firstPid();

        // Closing the active session makes the one left active and kills its process.
        m_terminals->closeSession(kApi);
        QCOMPARE(m_terminals->sessionCount(), 1);
        QCOMPARE(m_terminals->activeSession()->id, kUi);
        QCOMPARE(m_terminals->session(kApi), nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(pid), kGuardMs);

        m_terminals->setActive(5); // outside the list: ignored
        QCOMPARE(m_terminals->activeIndex(), 0);
    }

    void hotReloadReachesTheApp()
    {
        const QString app = m_dir.filePath(QStringLiteral("app"));
        writeText(app + QStringLiteral("/pubspec.yaml"), QStringLiteral("name: shop\n"));
        // The app folder holds pubspec.yaml, and the run uses the flutter first on PATH.
        await(m_terminals->run(
            kUi, spec(QStringLiteral("flutter run -d linux"), app), QStringLiteral("App (linux)")));
        QTRY_VERIFY_WITH_TIMEOUT(screenOf(*m_terminals, kUi).contains(QLatin1String("q Quit")), kGuardMs);

        // send returns true while the app session runs, and its reload text appears on the screen.
        QVERIFY(m_terminals->send());
        QTRY_VERIFY_WITH_TIMEOUT(
            screenOf(*m_terminals, kUi).contains(QLatin1String("Performing hot reload...")), kGuardMs);
        // The app quits with "q" like the real tool: the run ends well.
        m_terminals->session(kUi)->controller->write(QStringLiteral("q"));
        // Quitting with "q" ends as stopped with exit code 0, not failed; after that send returns
        // false.
        QTRY_COMPARE_WITH_TIMEOUT(m_terminals->session(kUi)->state, TerminalRunState::stopped, kGuardMs);
        QCOMPARE(m_terminals->session(kUi)->exitCode, 0);
        QVERIFY(!m_terminals->send());
    }

    void theStatusRefreshCoalescesOutput()
    {
        ManualDelay delays;
        // With a ManualDelay, a status refresh runs only when the test fires it.
        m_terminals->setDelay(delays.delay());
        QSignalSpy status(m_terminals.get(), &TerminalController::statusChanged);
        const QString command = QStringLiteral("printf 'first\\nlast line\\n\\n\\n'; exec sleep 600");
        await(m_terminals->run(kApi, spec(command, m_dir.path()), QStringLiteral("API")));
        QTRY_VERIFY_WITH_TIMEOUT(screenOf(*m_terminals, kApi).contains(QLatin1String("last line")), kGuardMs);

        // However much output came, one refresh waits.
        QCOMPARE(delays.pending(), QList { TerminalController::kStatusRefresh });
        // Many output chunks have arrived, but only one refresh waits.
        QVERIFY(m_terminals->refreshPending());
        QCOMPARE(m_terminals->session(kApi)->lastLine, QString());
        status.clear();
        delays.fire();
        // The refresh reads the last line with text and skips the blank lines printed after it.
        QCOMPARE(m_terminals->session(kApi)->lastLine, QStringLiteral("last line"));
        QCOMPARE(status.count(), 1);
        QVERIFY(!m_terminals->refreshPending());

        // A refresh that changes no last line publishes nothing.
        m_terminals->session(kApi)->controller->terminal()->write(QByteArray("\r\n"));
        // The new output schedules exactly one refresh.
        QCOMPARE(delays.pending().size(), 1);
        status.clear();
        delays.fire();
        // The last line is still "last line", so no statusChanged is sent.
        QCOMPARE(status.count(), 0);

        // Clearing empties the screen: the last line goes with it.
        m_terminals->clear(kApi);
        // clear empties the screen; the next refresh finds no text and sends one statusChanged.
        delays.fire();
        QCOMPARE(m_terminals->session(kApi)->lastLine, QString());
        QCOMPARE(status.count(), 1);

        // Closing cancels a pending refresh.
        m_terminals->session(kApi)->controller->terminal()->write(QByteArray("more\r\n"));
        QVERIFY(m_terminals->refreshPending());
        // onClose closes every session and cancels the waiting refresh, so firing afterwards sends
        // nothing.
        m_terminals->onClose();
        QVERIFY(!m_terminals->refreshPending());
        status.clear();
        delays.fireAll();
        QCOMPARE(status.count(), 0);
        QCOMPARE(m_terminals->sessionCount(), 0);
    }

    // Trailing spaces are trimmed, lines with only colour codes count as blank, and a line that
    // wraps on screen is read as one; text sitting more than 50 blank lines up is not reached, so
    // the result is empty.
    void lastLineReadsTheOutput_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("lastLine");
        QTest::newRow("nothing") << QByteArray() << "";
        QTest::newRow("blank lines below") << QByteArray("one\r\ntwo  \r\n\r\n   \r\n") << "two";
        QTest::newRow("cursor on a line with text") << QByteArray("one\r\n  listening") << "listening";
        QTest::newRow("colours are no text")
            << QByteArray("\x1b[32mready\x1b[0m\r\n\x1b[31m\x1b[0m\r\n") << "ready";
        QTest::newRow("a wrapped line is read whole")
            << QByteArray(QByteArray(70, 'a') + QByteArray(20, 'b') + "\r\n")
            << QString(70, 'a') + QString(20, 'b');
        QTest::newRow("more than 50 blank lines hide the text")
            << QByteArray("old\r\n") + QByteArray("\r\n").repeated(60) << "";
    }
    void lastLineReadsTheOutput()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, lastLine);
        ManualDelay delays;
        m_terminals->setDelay(delays.delay());
        // A quiet command: what reaches its screen is the test's output.
        await(m_terminals->run(
            kApi, spec(QStringLiteral("exec sleep 600"), m_dir.path()), QStringLiteral("API")));
        QCOMPARE(m_terminals->session(kApi)->state, TerminalRunState::running);
        // The bytes go straight into the terminal emulator, not through the process.
        m_terminals->session(kApi)->controller->terminal()->write(output);
        delays.fireAll();
        QCOMPARE(m_terminals->session(kApi)->lastLine, lastLine);
    }

private:
    // Reads the number after the last "pid " on screen, up to the end of its line, so after a
    // restart it gives the newest run's pid; callers wait for "pid " to appear first.
    qint64 firstPid() const
    {
        const QString text = screenOf(*m_terminals, kApi);
        const qsizetype at = text.lastIndexOf(QLatin1String("pid "));
        return text.mid(at + 4).section(QLatin1Char('\n'), 0, 0).trimmed().toLongLong();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TerminalController> m_terminals;
};

QTEST_MAIN(TerminalSessionsTest)
#include "tst_terminal_sessions.moc"
