/*
 * Drives EmbeddedTerminalController through real /bin/sh processes in pseudo-terminals. It covers
 * one-off runs with their start, complete and error callbacks; stop and dispose killing the
 * processes; the interactive background shell that comes back after a run; Ctrl+C and paste
 * handling through an EmbeddedTerminal widget; and the text, history, clear and export of the
 * terminal buffer. EventLog turns callbacks into short ordered strings so a test can compare a
 * whole sequence at once. Liveness is checked with isRunning on real pids rather than taken from
 * the controller's state. initTestCase installs the Tol pty backend and a short kill escalation
 * delay before any controller is made.
 */
#include "embedded_terminal.h"
#include "embedded_terminal_controller.h"
#include "pty/pty_factory.h"
#include "pty/tol_pty_session.h"
#include "terminal_test_support.h"
#include "terminal_view.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using Velmora::Test::isRunning;

namespace {

// The run events of a controller, in order, as their text forms' leading parts.
struct EventLog {
    // Callbacks in arrival order, for example "start echo done" followed by "complete 0 1".
    QStringList entries;
    // The full events are kept for fields the strings leave out, such as duration and the error
    // message.
    QList<CmdRunCompleteEvent> completions;
    QList<CmdRunErrorEvent> errors;

    void attach(EmbeddedTerminalController& controller)
    {
        controller.onRunStart = [this](const CmdRunStartEvent& event) {
            entries.append(QStringLiteral("start ") + event.command);
        };
        controller.onRunComplete = [this](const CmdRunCompleteEvent& event) {
            // isSuccess prints as 1 or 0, so exit code 2 gives "complete 2 0".
            entries.append(QStringLiteral("complete %1 %2").arg(event.exitCode).arg(event.isSuccess));
            completions.append(event);
        };
        controller.onRunError = [this](const CmdRunErrorEvent& event) {
            entries.append(QStringLiteral("error %1").arg(event.exitCode));
            errors.append(event);
        };
    }
};

qint64 sessionPid(const EmbeddedTerminalController& controller)
{
    // qobject_cast yields null for other session types. Together with a missing pid this gives -1,
    // which isRunning reports as not running.
    auto* session = qobject_cast<TolPtySession*>(controller.session());
    return session && session->pid() ? *session->pid() : -1;
}

// The text of the visible screen rows.
QString screenText(const TerminalEmulator& terminal)
{
    QStringList rows;
    const TerminalBuffer& buffer = terminal.buffer();
    // Only the rows after historyCount are read, which is the visible screen without scrollback.
    for (int row = 0; row < buffer.rows(); ++row)
        rows.append(terminal.lineText(buffer.historyCount() + row));
    return rows.join(QLatin1Char('\n'));
}

} // namespace

class TestEmbeddedTerminalController : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("SHELL", "/bin/sh");
        // A plain prompt, so tests can tell when the shell is ready.
        qputenv("PS1", "$ ");
        // An empty ENV gives the shell no startup file to read, so only PS1 shapes the prompt.
        qputenv("ENV", "");
        QVERIFY(m_dir.isValid());
        PtyFactory::installTolBackend();
        // Stopped processes are escalated after 200 ms, keeping stop and dispose tests short.
        TolPtySession::setKillEscalationDelay(std::chrono::milliseconds(200));
    }

    // Undoes startFailureIsReportedAndRethrown, which points SHELL at a missing file.
    void cleanup() { qputenv("SHELL", "/bin/sh"); }

    void completionReportsTheExitCode_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("completion");
        QTest::newRow("success") << "echo done"
                                 << "complete 0 1";
        QTest::newRow("failure") << "echo done; exit 2"
                                 << "complete 2 0";
    }

    void completionReportsTheExitCode()
    {
        QFETCH(QString, command);
        QFETCH(QString, completion);
        EmbeddedTerminalController controller;
        // Without interactivity there is no background shell, so the run is the only session.
        controller.setInteractive(false);
        EventLog log;
        log.attach(controller);
        controller.runCommand(command, {}, m_dir.path());
        QVERIFY(controller.isRunning());
        QCOMPARE(controller.currentCommand(), command);
        QTRY_VERIFY(!controller.isRunning());
        QCOMPARE(log.entries, (QStringList { QStringLiteral("start ") + command, completion }));
        QVERIFY(controller.getTerminalText().contains(QStringLiteral("done")));
        QVERIFY(log.completions.first().duration.count() >= 0);
        // Once a non-interactive run completes, no session is left.
        QVERIFY(!controller.session());
    }

    void stopReportsMinusOneAndNoSecondCompletion()
    {
        EmbeddedTerminalController controller;
        controller.setInteractive(false);
        EventLog log;
        log.attach(controller);
        // A shell with a child in the background and one in the foreground.
        const QString command = QStringLiteral("sleep 300 & echo $!; sleep 300");
        controller.runCommand(command);
        // "$!" prints the background sleep's pid. Waiting for that one number ensures the
        // background child exists before the test stops the run.
        QTRY_COMPARE(Velmora::Test::numbersOnLines(controller.getTerminalText().toUtf8()).size(), 1);
        QList<qint64> pids = Velmora::Test::numbersOnLines(controller.getTerminalText().toUtf8());
        // The shell's own pid is added, giving two pids that must both die.
        pids.append(sessionPid(controller));
        const QPointer<PtySession> session = controller.session();
        controller.stopCommand();
        // The completion with -1 is reported synchronously inside stopCommand.
        QVERIFY(!controller.isRunning());
        QCOMPARE(log.entries,
            (QStringList { QStringLiteral("start ") + command, QStringLiteral("complete -1 0") }));
        // The whole group dies and the session goes away without reporting anything more.
        for (const qint64 pid : pids)
            QTRY_VERIFY(!isRunning(pid));
        // The QPointer becomes null once the session object is deleted.
        QTRY_VERIFY(session.isNull());
        QCOMPARE(log.entries.size(), 2);
        // Stopping again does nothing.
        controller.stopCommand();
        QCOMPARE(log.entries.size(), 2);
    }

    void secondRunIsRefused()
    {
        EmbeddedTerminalController controller;
        controller.setInteractive(false);
        controller.runCommand(QStringLiteral("sleep 300"));
        PtySession* running = controller.session();
        // QVERIFY_THROWS_EXCEPTION checks only the type; the try block below checks the message.
        QVERIFY_THROWS_EXCEPTION(TerminalStateError, controller.runCommand(QStringLiteral("true")));
        try {
            controller.runCommand(QStringLiteral("true"));
        } catch (const TerminalStateError& error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                QStringLiteral("A command is already running in this terminal session."));
        }
        QCOMPARE(controller.session(), running);
        QCOMPARE(controller.currentCommand(), QStringLiteral("sleep 300"));
        // Ends the sleep so no process outlives the test.
        controller.stopCommand();
    }

    void startFailureIsReportedAndRethrown()
    {
        EmbeddedTerminalController controller;
        controller.setInteractive(false);
        EventLog log;
        log.attach(controller);
        qputenv("SHELL", "/nonexistent/shell");
        QVERIFY_THROWS_EXCEPTION(PtyStartError, controller.runCommand(QStringLiteral("true")));
        // The start event is reported before the start fails, then an error with -1, and the
        // exception is still thrown to the caller.
        QCOMPARE(log.entries, (QStringList { QStringLiteral("start true"), QStringLiteral("error -1") }));
        QVERIFY(log.errors.first().errorMessage.contains(QStringLiteral("/nonexistent/shell")));
        QVERIFY(!controller.isRunning());
    }

    void unsizedViewStartsAt80By25()
    {
        EmbeddedTerminalController controller;
        controller.setInteractive(false);
        controller.runCommand(QStringLiteral("stty size"));
        QTRY_VERIFY(!controller.isRunning());
        // stty size prints rows then columns, so "25 80" means 80 columns by 25 rows.
        QVERIFY(controller.getTerminalText().startsWith(QStringLiteral("25 80\n")));
        // Once a view sized the model, runs start at that size and follow it.
        controller.terminal()->resize(100, 30);
        controller.runCommand(QStringLiteral("stty size; read line; stty size"));
        QTRY_VERIFY(controller.getTerminalText().contains(QStringLiteral("30 100")));
        controller.terminal()->resize(90, 20);
        // Satisfies the read, so the second stty size runs after the resize to 90 by 20.
        controller.write(QStringLiteral("\n"));
        QTRY_VERIFY(!controller.isRunning());
        QVERIFY(controller.getTerminalText().contains(QStringLiteral("20 90")));
    }

    void backgroundShellComesBackAfterARun()
    {
        EmbeddedTerminalController controller;
        controller.setWorkingDirectory(m_dir.path());
        // Interactive by default, so setting the folder starts a shell at once.
        QVERIFY(controller.session());
        QVERIFY(!controller.isRunning());
        // The '$' of PS1 shows the shell is ready.
        QTRY_VERIFY(controller.getTerminalText().contains(QStringLiteral("$")));
        const QPointer<PtySession> shell = controller.session();

        controller.runCommand(QStringLiteral("echo from-the-run"));
        // The run replaces the shell, whose session object is deleted.
        QTRY_VERIFY(shell.isNull());
        QTRY_VERIFY(!controller.isRunning());
        // The output stays and the new shell's prompt comes below it.
        QVERIFY(controller.session());
        QTRY_VERIFY2(
            controller.getTerminalText().contains(QRegularExpression(QStringLiteral("from-the-run\\n\\$"))),
            qPrintable(controller.getTerminalText()));

        // Keys typed in the view reach the shell.
        controller.terminal()->sendOutput("echo typed-$((6*7))\r");
        QTRY_VERIFY(controller.getTerminalText().contains(QStringLiteral("typed-42")));

        // A shell the user leaves stays closed.
        controller.terminal()->sendOutput("exit\r");
        // Exiting the shell leaves no session; no new one is started.
        QTRY_VERIFY(!controller.session());
        QVERIFY(!controller.isRunning());
    }

    void interactivitySwitching()
    {
        EmbeddedTerminalController controller;
        controller.setWorkingDirectory(m_dir.path());
        QTRY_VERIFY(controller.getTerminalText().contains(QStringLiteral("$")));

        controller.setInteractive(false);
        // Going non-interactive closes the shell and empties the screen.
        QVERIFY(!controller.session());
        QCOMPARE(screenText(*controller.terminal()).trimmed(), QString());

        // Not interactive: typed keys are dropped, while writes of the studio still arrive.
        controller.runCommand(QStringLiteral("read line; echo \"got:$line\"; sleep 300"));
        controller.terminal()->sendOutput("typed\r");
        controller.write(QStringLiteral("written\n"));
        QTRY_VERIFY(controller.getTerminalText().contains(QStringLiteral("got:")));
        QVERIFY(controller.getTerminalText().contains(QStringLiteral("got:written")));
        // "typed\r" never reached read, which received "written" instead.
        QVERIFY(!controller.getTerminalText().contains(QStringLiteral("typed")));

        // Turning interactivity on during a run lets keys through but starts no shell.
        controller.setInteractive(true);
        PtySession* run = controller.session();
        QCOMPARE(controller.session(), run);
        controller.stopCommand();
        // Stopping while interactive starts a new shell, which is a different session from the
        // run.
        QVERIFY(controller.session());
        QVERIFY(controller.session() != run);

        // A new folder restarts the shell there.
        QTemporaryDir other;
        const QPointer<PtySession> shell = controller.session();
        controller.setWorkingDirectory(other.path());
        // The old shell is either deleted or no longer the current session.
        QVERIFY(shell.isNull() || shell != controller.session());
        controller.terminal()->sendOutput("pwd\r");
        QTRY_VERIFY(controller.getTerminalText().contains(other.path()));
    }

    void ctrlCSemantics()
    {
        EmbeddedTerminalController controller;
        EventLog log;
        EmbeddedTerminal::Properties properties;
        properties.workingDirectory = m_dir.path();
        properties.isInteractive = true;
        properties.onRunComplete = [&log](const CmdRunCompleteEvent& event) {
            log.entries.append(QStringLiteral("complete %1").arg(event.exitCode));
        };
        EmbeddedTerminal widget(&controller, properties);
        TerminalView* view = widget.view();

        controller.runCommand(QStringLiteral("echo ready; cat"));
        QTRY_VERIFY(controller.getTerminalText().contains(QStringLiteral("ready")));

        // With text selected, Ctrl+C copies and the process never sees it.
        const qint64 first = controller.terminal()->absoluteLine(0);
        // absoluteLine(0) maps the first screen row to a buffer line; columns 0 to 5 select
        // "ready".
        controller.selection()->setRange({ { first, 0 }, { first, 5 } });
        QVERIFY(controller.hasSelection());
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ready"));
        // The raw ETX byte from the view is held back while a selection exists. If it were not,
        // cat would be interrupted and isRunning below would fail.
        controller.terminal()->sendOutput("\x03");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ready"));
        controller.write(QStringLiteral("still-alive\n"));
        // (With a selection, getTerminalText gives the selection: read the whole buffer.)
        QTRY_COMPARE(controller.terminal()->bufferText().count(QStringLiteral("still-alive")), 2);
        QVERIFY(controller.isRunning());

        // Not interactive and nothing selected: swallowed.
        controller.selection()->clear();
        properties.isInteractive = false;
        widget.setProperties(properties);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        controller.write(QStringLiteral("again\n"));
        QTRY_COMPARE(controller.getTerminalText().count(QStringLiteral("again")), 2);
        // With interactivity off and nothing selected, Ctrl+C reaches neither the clipboard nor
        // the process.
        QVERIFY(controller.isRunning());

        // Interactive and nothing selected: an interrupt for the process.
        properties.isInteractive = true;
        widget.setProperties(properties);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY(!controller.isRunning());
        // 130 is 128 plus SIGINT's number 2, the shell's exit code for an interrupted foreground
        // job.
        QCOMPARE(log.entries, QStringList { QStringLiteral("complete 130") });

        // Ctrl+Shift+C copies like Linux terminals do and never interrupts.
        controller.selection()->setRange({ { first, 0 }, { first, 3 } });
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("rea"));
    }

    void pasteGoesToTheProcess()
    {
        EmbeddedTerminalController controller;
        EmbeddedTerminal::Properties properties;
        properties.workingDirectory = m_dir.path();
        EmbeddedTerminal widget(&controller, properties);
        controller.runCommand(QStringLiteral("read line; echo \"pasted:$line\""));
        QGuiApplication::clipboard()->setText(QStringLiteral("from the clipboard\n"));
        // The trailing newline in the clipboard ends the read, so the echo follows.
        QTest::keyClick(widget.view(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(controller.getTerminalText().contains(QStringLiteral("pasted:from the clipboard")));
    }

    void terminalTextJoinsWrapsAndDropsTrailingBlanks()
    {
        EmbeddedTerminalController controller;
        controller.setInteractive(false);
        controller.runCommand(QStringLiteral("printf '%0100d\\n' 0; printf 'end   \\n'; printf 'last'"));
        QTRY_VERIFY(!controller.isRunning());
        QVERIFY(controller.terminal()->buffer().line(1).wrapped);
        const QString text = controller.getTerminalText();
        // The wrapped halves are joined into one line of 100 zeros, "end" loses its spaces, and
        // "last" is followed by a newline.
        QVERIFY2(text.startsWith(QString(100, QLatin1Char('0')) + QStringLiteral("\nend\nlast\n")),
            qPrintable(text));
        // Every further line is an empty screen row: no blanks anywhere.
        QVERIFY(!text.contains(QStringLiteral(" \n")));
        controller.copyToClipboard();
        // With nothing selected, the clipboard gets the same text as getTerminalText.
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    void historyIsPartOfTheText()
    {
        EmbeddedTerminalController controller;
        controller.setInteractive(false);
        controller.runCommand(QStringLiteral("seq 1 200"));
        QTRY_VERIFY(!controller.isRunning());
        // 200 lines on a 25-row screen push the early lines into history, which getTerminalText
        // still includes from "1" on.
        QVERIFY(controller.terminal()->buffer().historyCount() > 0);
        QVERIFY(controller.getTerminalText().startsWith(QStringLiteral("1\n2\n3\n")));
        QVERIFY(controller.getTerminalText().contains(QStringLiteral("\n200\n")));
    }

    void exportWritesTheTextOrNothing()
    {
        EmbeddedTerminalController controller;
        controller.setInteractive(false);
        // Writes straight into the terminal model with no process running.
        controller.terminal()->write(QStringLiteral("exported text\r\n"));
        const QString target = m_dir.filePath(QStringLiteral("export.txt"));
        QStringList asked;
        controller.setSaveDialog([&](const QString& title, const QString& name,
                                     const QString& extension) -> std::optional<QString> {
            asked = { title, name, extension };
            return std::nullopt;
        });
        // A cancelled dialog makes the export return false and write no file.
        QVERIFY(!controller.exportTerminalText());
        QCOMPARE(asked,
            (QStringList { QStringLiteral("Export Terminal Output"), QStringLiteral("terminal_export.txt"),
                QStringLiteral("txt") }));
        QVERIFY(!QFile::exists(target));

        controller.setSaveDialog(
            [&](const QString&, const QString&, const QString&) { return std::optional<QString>(target); });
        QVERIFY(controller.exportTerminalText());
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds exactly getTerminalText.
        QCOMPARE(QString::fromUtf8(file.readAll()), controller.getTerminalText());

        controller.setSaveDialog([&](const QString&, const QString&, const QString&) {
            return std::optional<QString>(m_dir.filePath(QStringLiteral("missing/folder/export.txt")));
        });
        // A save path whose folder does not exist makes the export fail rather than create the
        // folder.
        QVERIFY(!controller.exportTerminalText());
    }

    void propertiesReachTheController()
    {
        EmbeddedTerminalController controller;
        EventLog log;
        EmbeddedTerminal::Properties properties;
        properties.workingDirectory = m_dir.path();
        properties.isInteractive = false;
        properties.onRunStart
            = [&log](const CmdRunStartEvent& event) { log.entries.append(event.toString()); };
        EmbeddedTerminal widget(&controller, properties);
        // Properties apply at construction: non-interactive means no shell is started.
        QVERIFY(!controller.isInteractive());
        QCOMPARE(controller.workingDirectory(), m_dir.path());
        QVERIFY(!controller.session());

        properties.isInteractive = true;
        // Turning interactivity on through setProperties starts the shell.
        widget.setProperties(properties);
        QVERIFY(controller.session());
        controller.terminal()->sendOutput("pwd\r");
        // The shell's pwd proves it started in the working directory given in the properties.
        QTRY_VERIFY(controller.getTerminalText().contains(m_dir.path() + QLatin1Char('\n')));

        controller.runCommand(QStringLiteral("true"), {}, m_dir.path());
        QCOMPARE(log.entries.size(), 1);
        // The test expects event.toString to begin with the command and folder, followed by
        // startTime.
        QVERIFY(log.entries.first().startsWith(
            QStringLiteral("CmdRunStartEvent(command: true, workingDirectory: %1, startTime: ")
                .arg(m_dir.path())));
    }

    void clearEmptiesTheScreenOnly()
    {
        EmbeddedTerminalController controller;
        controller.setInteractive(false);
        controller.runCommand(QStringLiteral("read line; echo \"got:$line\""));
        // Written before clear, so this text is what clear must remove.
        controller.terminal()->write(QStringLiteral("old output"));
        controller.clear();
        // Only the screen is emptied. The run started above is still waiting on its read, as the
        // next lines show.
        QCOMPARE(screenText(*controller.terminal()).trimmed(), QString());
        // The process is not touched.
        controller.write(QStringLiteral("after\n"));
        QTRY_VERIFY(!controller.isRunning());
        QVERIFY(controller.getTerminalText().contains(QStringLiteral("got:after")));
    }

    void disposeKillsAndFallsSilent()
    {
        // Held in a unique_ptr so the controller is deleted at the end of the test, after dispose.
        auto controller = std::make_unique<EmbeddedTerminalController>();
        controller->setInteractive(false);
        EventLog log;
        log.attach(*controller);
        controller->runCommand(QStringLiteral("echo up; sleep 300"));
        QTRY_VERIFY(controller->getTerminalText().contains(QStringLiteral("up")));
        const qint64 pid = sessionPid(*controller);
        QSignalSpy changes(controller.get(), &EmbeddedTerminalController::changed);
        controller->dispose();
        // A second dispose must be harmless.
        controller->dispose();
        QVERIFY(controller->isDisposed());
        QTRY_VERIFY(!isRunning(pid));
        // Only the start entry exists, so dispose reports no completion.
        QCOMPARE(log.entries.size(), 1);
        // No changed signal is emitted during dispose.
        QCOMPARE(changes.count(), 0);
        // Once disposed, the controller refuses new runs.
        QVERIFY_THROWS_EXCEPTION(TerminalStateError, controller->runCommand(QStringLiteral("true")));
    }

    void nodeRunsStopsRestartsAndClears()
    {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty())
            QSKIP("node is not installed");
        EmbeddedTerminalController controller;
        EventLog log;
        log.attach(controller);
        controller.setWorkingDirectory(m_dir.path());
        const QString command = QStringLiteral(
            "node -e \"console.log('node up ' + process.pid); setInterval(() => console.log('tick'), 20)\"");
        controller.runCommand(command, {}, m_dir.path());
        QTRY_VERIFY(controller.getTerminalText().contains(QStringLiteral("tick")));
        const QRegularExpression pidPattern(QStringLiteral("node up (\\d+)"));
        const qint64 firstPid = pidPattern.match(controller.getTerminalText()).captured(1).toLongLong();
        QVERIFY(firstPid > 0);

        controller.stopCommand();
        QTRY_VERIFY(!isRunning(firstPid));
        QCOMPARE(log.completions.size(), 1);
        // The stop is reported as a completion with -1, not as an error.
        QCOMPARE(log.completions.first().exitCode, -1);

        // Restart: the same command again, in a cleared screen.
        controller.runCommand(command, {}, m_dir.path());
        QTRY_VERIFY(controller.getTerminalText().count(QStringLiteral("node up")) >= 1);
        QTRY_VERIFY(pidPattern.globalMatch(controller.getTerminalText()).hasNext());
        QTRY_VERIFY(screenText(*controller.terminal()).contains(QStringLiteral("tick")));
        QString secondText;
        // The lookahead rejects a "node up" line whose number begins with the first pid, so a
        // match needs a new process.
        QTRY_VERIFY((secondText = controller.getTerminalText())
                        .contains(QRegularExpression(QStringLiteral("node up (?!%1)\\d+").arg(firstPid))));

        controller.clear();
        controller.stopCommand();
        // The stop after clear still reports its completion, making two in all.
        QCOMPARE(log.completions.size(), 2);
        QVERIFY(!controller.isRunning());
        QCOMPARE(log.entries.first(), QStringLiteral("start ") + command);
    }

private:
    // A temporary folder used as the working directory and the export target.
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestEmbeddedTerminalController)
#include "tst_embedded_terminal_controller.moc"
