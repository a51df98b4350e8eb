/*
 * Runs small /bin/sh commands through the pseudo-terminal session backends and checks their
 * output, exit codes, environment, size, working directory, start errors and kill behaviour. Each
 * test starts a session with a static start helper and attaches a Recorder that gathers the output
 * signals. It then polls with the QTRY_ macros until outputDone has fired. initTestCase sets SHELL
 * to /bin/sh and sends kills through a recording script whose log lives in the temporary
 * directory. init deletes that log before every test, so kill counts only cover the current test.
 * The factory test clears the backend before and after itself.
 */
#include "pty/default_pty_session.h"
#include "pty/pty_factory.h"
#include "pty/tol_pty_session.h"
#include "terminal_test_support.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using Velmora::Test::isRunning;

namespace {

// Collects a session's whole output.
struct Recorder {
    QByteArray output;
    bool done = false;
    explicit Recorder(PtySession* session)
    {
        // The session is the context object, so both connections are dropped when the session is
        // destroyed.
        QObject::connect(
            session, &PtySession::output, session, [this](const QByteArray& chunk) { output += chunk; });
        QObject::connect(session, &PtySession::outputDone, session, [this] { done = true; });
    }
};

// Only the command and the size are set; the other options keep their defaults, so the shell named
// by SHELL runs the command.
std::unique_ptr<TolPtySession> startCommand(const QString& command, int columns = 80, int rows = 25)
{
    PtyStartOptions options;
    options.command = command;
    options.columns = columns;
    options.rows = rows;
    return TolPtySession::start(options);
}

} // namespace

class TestPtySession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // environmentLayers expects launchFor to report this shell as the program, and startErrors
        // puts this value back after changing it.
        qputenv("SHELL", "/bin/sh");
        QVERIFY(m_dir.isValid());
        qputenv("VELMORA_KILL_LOG", m_dir.filePath(QStringLiteral("kill.log")).toLocal8Bit());
        TolPtySession::setKillProgram(
            qEnvironmentVariable("VELMORA_TERMINAL_TEST_DIR") + QStringLiteral("/record_kill.sh"));
        // The short escalation delay keeps the SIGKILL test from waiting long after its ignored
        // SIGTERM.
        TolPtySession::setKillEscalationDelay(std::chrono::milliseconds(200));
    }

    // QTest calls init before every test function, so a log size of 2 counts only the kills sent
    // by the current test.
    void init() { QFile::remove(killLog()); }

    void exitCodes_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("success") << "true" << 0;
        QTest::newRow("failure") << "exit 3" << 3;
        // The shell kills itself with signal 9, and the session reports 128 + 9 = 137.
        QTest::newRow("killed by a signal") << "kill -9 $$" << 128 + 9;
    }

    void exitCodes()
    {
        QFETCH(QString, command);
        QFETCH(int, exitCode);
        auto session = startCommand(command);
        Recorder recorder(session.get());
        QSignalSpy exited(session.get(), &PtySession::exited);
        // Output must finish first. After that the exited signal, exitCode() and the future from
        // waitForExit() must all agree on one value.
        QTRY_VERIFY(recorder.done);
        QTRY_COMPARE(exited.count(), 1);
        QCOMPARE(exited.first().first().toInt(), exitCode);
        QCOMPARE(session->exitCode(), exitCode);
        QVERIFY(session->waitForExit().isFinished());
        QCOMPARE(session->waitForExit().result(), exitCode);
    }

    void outputAndInput()
    {
        auto session = startCommand(QStringLiteral("printf 'ready\\n'; read line; echo \"got:$line\""));
        Recorder recorder(session.get());
        // The terminal turns the program's "\n" into "\r\n", so expected output carries the
        // carriage return.
        QTRY_VERIFY(recorder.output.contains("ready\r\n"));
        // The é written as a QString reaches the shell as the UTF-8 bytes c3 a9, and the echo
        // returns them unchanged.
        session->write(QStringLiteral("h\u00e9llo\n"));
        QTRY_VERIFY(recorder.done);
        QVERIFY2(recorder.output.contains("got:h\xc3\xa9llo\r\n"), recorder.output.constData());
    }

    void environmentLayers()
    {
        PtyStartOptions options;
        options.command
            = QStringLiteral("printf '%s|%s|%s' \"$TERM\" \"$VELMORA_LAYER\" \"$VELMORA_OVERLAY_ONLY\"");
        options.environment = { { QStringLiteral("VELMORA_LAYER"), QStringLiteral("caller") } };
        const QMap<QString, QString> overlay { { QStringLiteral("VELMORA_LAYER"), QStringLiteral("overlay") },
            { QStringLiteral("VELMORA_OVERLAY_ONLY"), QStringLiteral("path") },
            { QStringLiteral("TERM"), QStringLiteral("dumb") } };
        auto session = TolPtySession::start(options, overlay);
        Recorder recorder(session.get());
        QTRY_VERIFY(recorder.done);
        // The caller's entries win over the overlay, and TERM is always the terminal's own.
        QCOMPARE(recorder.output, QByteArray("xterm-256color|caller|path"));
        // launchFor only computes the launch, without starting anything, so the program can be
        // checked directly.
        QCOMPARE(TolPtySession::launchFor(options, overlay).program, QStringLiteral("/bin/sh"));
    }

    // A missing, empty or whitespace-only command gives no arguments, which means an interactive
    // shell; a real command is passed through "-c".
    void blankCommandStartsAnInteractiveShell_data()
    {
        QTest::addColumn<std::optional<QString>>("command");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << std::optional<QString>() << QStringList();
        QTest::newRow("empty") << std::optional<QString>(QString()) << QStringList();
        QTest::newRow("blank") << std::optional<QString>(QStringLiteral(" \t ")) << QStringList();
        QTest::newRow("command") << std::optional<QString>(QStringLiteral("npm run dev"))
                                 << QStringList { QStringLiteral("-c"), QStringLiteral("npm run dev") };
    }

    void blankCommandStartsAnInteractiveShell()
    {
        QFETCH(std::optional<QString>, command);
        QFETCH(QStringList, arguments);
        PtyStartOptions options;
        options.command = command;
        QCOMPARE(TolPtySession::launchFor(options).arguments, arguments);
        // Both backends must build the same arguments from the same options.
        QCOMPARE(DefaultPtySession::launchFor(options).arguments, arguments);
    }

    void sizeReachesTheProcess()
    {
        auto session = startCommand(QStringLiteral("stty size; read line; stty size"), 100, 30);
        Recorder recorder(session.get());
        // stty size prints rows before columns, so a 100×30 start prints "30 100".
        QTRY_VERIFY(recorder.output.contains("30 100\r\n"));
        // The second stty runs only after the newline lets read return, so it sees the new 120×40
        // size.
        session->resize(120, 40);
        session->write(QStringLiteral("\n"));
        QTRY_VERIFY(recorder.done);
        QVERIFY2(recorder.output.contains("40 120\r\n"), recorder.output.constData());
    }

    void workingDirectory()
    {
        PtyStartOptions options;
        options.command = QStringLiteral("pwd");
        options.workingDirectory = m_dir.path();
        auto session = TolPtySession::start(options);
        Recorder recorder(session.get());
        QTRY_VERIFY(recorder.done);
        // trimmed() removes the "\r\n" that follows pwd's output.
        QCOMPARE(recorder.output.trimmed(), m_dir.path().toUtf8());
    }

    void startErrors()
    {
        PtyStartOptions missingFolder;
        missingFolder.workingDirectory = m_dir.filePath(QStringLiteral("missing"));
        // QVERIFY_THROWS_EXCEPTION checks only the type, so a second call catches the error to
        // inspect its message.
        QVERIFY_THROWS_EXCEPTION(PtyStartError, TolPtySession::start(missingFolder));
        try {
            TolPtySession::start(missingFolder);
        } catch (const PtyStartError& error) {
            QVERIFY(QString::fromUtf8(error.what()).contains(QStringLiteral("does not exist")));
        }
        // Two bad shells are tried: an absolute path that does not exist and a bare name found
        // nowhere. Both must fail at start.
        qputenv("SHELL", "/nonexistent/shell");
        QVERIFY_THROWS_EXCEPTION(PtyStartError, TolPtySession::start(PtyStartOptions {}));
        qputenv("SHELL", "no-such-shell-anywhere");
        QVERIFY_THROWS_EXCEPTION(PtyStartError, TolPtySession::start(PtyStartOptions {}));
        qputenv("SHELL", "/bin/sh");
    }

    void killEndsTheWholeProcessGroup()
    {
        // A shell with two children of its own; SIGTERM to the group ends all three.
        auto session = startCommand(QStringLiteral("sleep 300 & echo $!; sleep 300 & echo $!; wait"));
        Recorder recorder(session.get());
        // Wait until the shell has printed both background pids before reading them.
        QTRY_COMPARE(Velmora::Test::numbersOnLines(recorder.output).size(), 2);
        QList<qint64> pids = Velmora::Test::numbersOnLines(recorder.output);
        pids.append(*session->pid());
        for (const qint64 pid : pids)
            QVERIFY(isRunning(pid));
        session->kill();
        // isKilled() is already true right after kill(), before any process has ended.
        QVERIFY(session->isKilled());
        for (const qint64 pid : pids)
            QTRY_VERIFY(!isRunning(pid));
        QTRY_VERIFY(recorder.done);
        QTRY_COMPARE(session->exitCode(), 128 + SIGTERM);
        QTRY_COMPARE(readKillLog().size(), 2);
    }

    void killEscalatesOnceToSigkill()
    {
        // SIGTERM is ignored by the shell and, inherited, by its child: only SIGKILL ends them.
        auto session = startCommand(QStringLiteral("trap '' TERM; sleep 300 & echo $!; wait"));
        Recorder recorder(session.get());
        QTRY_COMPARE(Velmora::Test::numbersOnLines(recorder.output).size(), 1);
        const qint64 child = Velmora::Test::numbersOnLines(recorder.output).first();
        const qint64 pid = *session->pid();
        // Two kill() calls must give just one TERM and one KILL in the log. The KILL comes from
        // the escalation, not from the second call.
        session->kill();
        session->kill();
        QTRY_VERIFY(!isRunning(child));
        QTRY_VERIFY(!isRunning(pid));
        QTRY_COMPARE(session->exitCode(), 128 + SIGKILL);
        // A negative pid makes kill signal the whole process group, and "--" ends kill's options.
        const QString group = QStringLiteral("-%1").arg(pid);
        QTRY_COMPARE(readKillLog(),
            (QStringList { QStringLiteral("-TERM -- ") + group, QStringLiteral("-KILL -- ") + group }));
    }

    void disposeClosesTheOutputAndKills()
    {
        auto session = startCommand(QStringLiteral("echo started; sleep 300"));
        Recorder recorder(session.get());
        QSignalSpy done(session.get(), &PtySession::outputDone);
        QTRY_VERIFY(recorder.output.contains("started"));
        const qint64 pid = *session->pid();
        // dispose() emits outputDone at once, and the process ending later must not emit it again.
        session->dispose();
        QCOMPARE(done.count(), 1);
        QVERIFY(session->isOutputClosed());
        QTRY_VERIFY(!isRunning(pid));
        QCOMPARE(done.count(), 1);
        // Killed once: a second dispose sends nothing more.
        session->dispose();
        QTRY_COMPARE(readKillLog().size(), 2);
    }

    void factoryFallsBackToTheDefaultBackend()
    {
        // An empty backend makes PtyFactory::start fall back to DefaultPtySession, which sees the
        // environment passed in the call.
        PtyFactory::setBackend({});
        auto session = PtyFactory::start(80, 25, m_dir.path(), QStringLiteral("printf \"$VELMORA_X\""),
            { { QStringLiteral("VELMORA_X"), QStringLiteral("default") } });
        QVERIFY(dynamic_cast<DefaultPtySession*>(session.get()));
        Recorder recorder(session.get());
        QTRY_VERIFY(recorder.done);
        QCOMPARE(recorder.output, QByteArray("default"));

        // The installed function supplies the overlay. No caller entry names VELMORA_X, so the
        // overlay's value reaches the command.
        PtyFactory::installTolBackend([] {
            return QMap<QString, QString> { { QStringLiteral("VELMORA_X"), QStringLiteral("overlay") } };
        });
        auto tol = PtyFactory::start(80, 25, m_dir.path(), QStringLiteral("printf \"$VELMORA_X\""));
        QVERIFY(dynamic_cast<TolPtySession*>(tol.get()));
        Recorder tolRecorder(tol.get());
        QTRY_VERIFY(tolRecorder.done);
        QCOMPARE(tolRecorder.output, QByteArray("overlay"));
        // Clears the backend again so the factory is left as this test found it.
        PtyFactory::setBackend({});
    }

private:
    QString killLog() const { return m_dir.filePath(QStringLiteral("kill.log")); }
    QStringList readKillLog() const
    {
        QFile file(killLog());
        // A missing log reads as an empty list.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // SkipEmptyParts drops the empty piece after the log's final newline.
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir m_dir;
};

QTEST_MAIN(TestPtySession)
#include "tst_pty_session.moc"
