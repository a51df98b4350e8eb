/*
 * Tests HostOs: finding the PATH of the user's login shell, building and publishing the PATH
 * overlay, and ending process trees. Small shell scripts named after real shells stand in for
 * login shells, so the probe's command line and output parsing can be checked without a real zsh
 * or fish. Kill order is checked on canned `ps` text and then on a real tree of `sh` and `sleep`
 * processes. `cleanup` clears the ToolEnvironment overlay after each test, because one test hides
 * `ps` by pointing PATH at an empty folder.
 */
#include "core/tool_environment.h"
#include "services/host_os.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

/// Writes an executable script into `dir` and returns its path.
QString script(const QTemporaryDir& dir, const QString& name, const QByteArray& body)
{
    // The file name matters: the probe picks its command from the shell's path (fish differs), so
    // callers pass names like "zsh" or "fish". Only owner read, write and execute are set, which
    // is enough for QProcess to run it.
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

bool alive(qint64 pid)
{
    // Signal 0 sends nothing; `kill` only reports whether the process exists and may be signalled.
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    // A zombie has ended; it only waits for its parent to reap it.
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state letter follows ") " after the command name, and the last ')' is searched because
    // the name itself may hold parentheses or spaces.
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

QList<qint64> descendantsOf(qint64 pid)
{
    // The trailing '=' on each column suppresses the header, so every line is "pid ppid".
    QProcess ps;
    ps.start(u"ps"_s, { u"-A"_s, u"-o"_s, u"pid=,ppid="_s });
    ps.waitForFinished();
    QList<qint64> order = HostOs::killOrder(ps.readAllStandardOutput(), pid);
    // killOrder lists descendants first and the process itself last (see killsDescendantsFirst),
    // so dropping the last item leaves only descendants.
    order.removeLast();
    return order;
}

} // namespace

class HostOsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { ToolEnvironment::setOverlay(std::nullopt); }

    // Each script checks that it was started with "-ilc" and exits 9 otherwise, and runs the probe
    // command from "$2"; an empty expected path means no result.
    void probesTheLoginShell_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("path"); // empty: no result
        // The banner holds a partial marker and text follows the answer; only the PATH printed by
        // the eval must come back.
        QTest::newRow("banner before the marker")
            << "zsh"
            << QByteArray("echo 'Welcome to the machine __VELMORA'\n[ \"$1\" = -ilc ] || exit 9\n"
                          "PATH=/login/bin:/usr/bin:/bin; eval \"$2\"\necho 'bye'\n")
            << "/login/bin:/usr/bin:/bin";
        // This script prints only if it receives fish's own command, so the row also proves that
        // the fish command is chosen.
        QTest::newRow("fish keeps PATH as a list")
            << "fish"
            << QByteArray("case \"$2\" in *'(string join : $PATH)'*) printf '__VELMORA_PATH__ "
                          "/fish/a:/fish/b\\n__VELMORA_PATH__';; esac\n")
            << "/fish/a:/fish/b";
        QTest::newRow("no markers") << "bash" << QByteArray("echo 'PATH is secret'\n") << "";
        QTest::newRow("exit code is ignored")
            << "sh" << QByteArray("PATH=/only; eval \"$2\"; exit 1\n") << "/only";
        QTest::newRow("noise on standard error")
            << "sh" << QByteArray("echo 'rc error' >&2; PATH=/x; eval \"$2\"\n") << "/x";
    }
    void probesTheLoginShell()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, body);
        QFETCH(QString, path);
        QTemporaryDir dir;
        const QString shell = script(dir, name, body);
        const auto result = Test::await(HostOs::probeLoginShellPath(shell));
        // Both checks are needed: value_or alone cannot tell an empty path from no result.
        QCOMPARE(result.value_or(QString()), path);
        QCOMPARE(result.has_value(), !path.isEmpty());
    }

    void hungOrMissingShellGivesNothing()
    {
        QTemporaryDir dir;
        // The script never finishes (read waits on stdin, sleep runs 600 s), so only the 200 ms
        // limit ends the probe.
        const QString hung = script(dir, u"zsh"_s, "sleep 600 & read answer; wait\n");
        QCOMPARE(
            Test::await(HostOs::probeLoginShellPath(hung, std::chrono::milliseconds(200))), std::nullopt);
        QCOMPARE(Test::await(HostOs::probeLoginShellPath(dir.filePath(u"no-such-shell"_s))), std::nullopt);
    }

    void choosesTheLoginShell()
    {
        // SHELL is saved and restored so that later tests, such as loadsThePathOfTheLoginShell,
        // see the process's real value.
        const QByteArray saved = qgetenv("SHELL");
        qputenv("SHELL", "/usr/local/bin/fish");
        QCOMPARE(HostOs::loginShell(), u"/usr/local/bin/fish");
        qunsetenv("SHELL");
        const QString fallback = HostOs::loginShell(); // the account's shell
        qputenv("SHELL", saved);
        QVERIFY(QFileInfo(fallback).isAbsolute());
        QVERIFY(HostOs::probeCommand(u"/bin/zsh"_s).endsWith(u"\" \"$PATH\""_s));
        QCOMPARE(HostOs::probeCommand(u"/usr/bin/fish"_s),
            u"printf \"__VELMORA_PATH__%s__VELMORA_PATH__\" (string join : $PATH)"_s);
    }

    void buildsTheOverlayOnce()
    {
        QTemporaryDir home;
        QDir(home.path()).mkpath(u".local/bin"_s);
        QDir(home.path()).mkpath(u"flutter/bin"_s);
        const QStringList entries = HostOs::overlayEntries(
            u"/login/bin::/usr/bin:/login/bin"_s, u"/usr/bin:/proc/bin::"_s, home.path());
        QStringList expected { u"/login/bin"_s, u"/usr/bin"_s, u"/proc/bin"_s };
        // Well-known folders appear only when they exist on the machine running the test, so the
        // expectation is built from the same checks.
        for (const char* folder :
            { "/opt/homebrew/bin", "/home/linuxbrew/.linuxbrew/bin", "/usr/local/bin", "/snap/bin" }) {
            if (QFileInfo(QString::fromLatin1(folder)).isDir()
                && !expected.contains(QString::fromLatin1(folder)))
                expected << QString::fromLatin1(folder);
        }
        expected << home.path() + u"/.local/bin"_s << home.path() + u"/flutter/bin"_s;
        QCOMPARE(entries, expected);

        // Without a login shell's answer the process's own PATH leads.
        QCOMPARE(HostOs::overlayEntries(std::nullopt, u"/a:/b"_s, QString()).mid(0, 2),
            (QStringList { u"/a"_s, u"/b"_s }));
    }

    void loadsThePathOfTheLoginShell()
    {
        // No earlier test loads the shell path, so the loaded value still equals the process's
        // PATH here.
        QCOMPARE(HostOs::path(), qEnvironmentVariable("PATH")); // before loading: the process's own
        QTemporaryDir dir;
        const QByteArray saved = qgetenv("SHELL");
        qputenv("SHELL", script(dir, u"bash"_s, "PATH=/from/login:/usr/bin; eval \"$2\"\n").toLocal8Bit());
        Test::await(HostOs::loadShellPath());
        qputenv("SHELL", saved);
        QCOMPARE(HostOs::pathDirs().mid(0, 2), (QStringList { u"/from/login"_s, u"/usr/bin"_s }));
        QVERIFY(HostOs::path().contains(u":/bin"_s)); // the process's own entries follow
        // Every tool process gets it.
        QCOMPARE(ToolEnvironment::environment().value(u"PATH"_s), HostOs::path());
    }

    void listsRunDevices()
    {
        const QList<RunDevice> devices = HostOs::runDevices();
        // The list is fixed, so its exact size and entries can be compared.
        QCOMPARE(devices.size(), 3);
        QCOMPARE(devices[0], (RunDevice { u"linux"_s, u"Linux desktop"_s }));
        QCOMPARE(devices[1].id, u"chrome");
        QCOMPARE(devices[2].label, u"Android device or emulator");
    }

    void killsDescendantsFirst_data()
    {
        QTest::addColumn<QByteArray>("ps");
        QTest::addColumn<QList<qint64>>("order");
        // Children are walked depth first and each child's subtree is listed before the child:
        // 11's child 13, then 11, then 12's child 14, then 12, and 10 last; 99 is not under 10.
        QTest::newRow("grandchildren, children, the process")
            << QByteArray("  1     0\n 10     1\n 11    10\n 12    10\n 13    11\n 14    12\n 99     1\n")
            << QList<qint64> { 13, 11, 14, 12, 10 };
        // The header, the non-numeric pid and the line without a parent are skipped; "12 10 extra"
        // still counts.
        QTest::newRow("junk lines are skipped")
            << QByteArray("PID PPID\n 10 1\nabc 10\n 11\n 12 10 extra\n\n") << QList<qint64> { 12, 10 };
        // 10's child 11 lists 10 as its own child, and the second visit is skipped.
        QTest::newRow("a cycle visits each once") << QByteArray("10 11\n11 10\n") << QList<qint64> { 11, 10 };
        QTest::newRow("unknown process") << QByteArray("") << QList<qint64> { 10 };
    }
    void killsDescendantsFirst()
    {
        QFETCH(QByteArray, ps);
        QFETCH(QList<qint64>, order);
        QCOMPARE(HostOs::killOrder(ps, 10), order);
    }

    void killsARealProcessTree()
    {
        QProcess parent;
        parent.start(u"/bin/sh"_s, { u"-c"_s, u"sh -c 'sleep 600 & wait' & sleep 600 & wait"_s });
        QVERIFY(parent.waitForStarted());
        QList<qint64> tree;
        // The children start after the parent, so the test polls until the tree is complete; it is
        // recorded before the kill because ps no longer lists ended processes.
        QTRY_VERIFY((tree = descendantsOf(parent.processId())).size() >= 3); // sh, its sleep, and a sleep

        Test::await(HostOs::killTree(parent.processId()));
        QVERIFY(parent.waitForFinished());
        for (const qint64 pid : std::as_const(tree))
            QTRY_VERIFY2(!alive(pid), qPrintable(u"process %1 survived"_s.arg(pid)));
    }

    void withoutPsNothingHappens()
    {
        QTemporaryDir empty;
        // With PATH pointing at an empty folder, ps cannot be found and killTree has no tree to
        // walk.
        ToolEnvironment::setOverlay(QMap<QString, QString> { { u"PATH"_s, empty.path() } });
        QProcess sleeper;
        sleeper.start(u"/bin/sleep"_s, { u"600"_s });
        QVERIFY(sleeper.waitForStarted());
        Test::await(HostOs::killTree(sleeper.processId()));
        QVERIFY(alive(sleeper.processId()));
        // The test ends the sleeper itself, because killTree left it running.
        sleeper.kill();
        sleeper.waitForFinished();
    }
};

// A core application without a GUI gives QProcess and the awaited tasks an event loop.
QTEST_GUILESS_MAIN(HostOsTest)
#include "tst_host_os.moc"
