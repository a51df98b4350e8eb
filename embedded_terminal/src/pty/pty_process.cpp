/*
 * Spawns a program on a pseudo-terminal with forkpty and serves its master side on the Qt event
 * loop. start() resolves the program and folder and builds argv and envp before forking; the child
 * reports a failed chdir or exec through a close-on-exec pipe. After that, a read notifier on the
 * non-blocking master hands output on in batches, a write notifier drains input that could not be
 * written at once, and a pidfd notifier or a 50 ms timer detects the exit. The exit code reaches
 * callers as the exited signal and through a promise, which the destructor completes with -1 if no
 * exit was seen.
 */
#include "pty/pty_process.h"

#include "pty/pty_session.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(Q_OS_MACOS)
#include <util.h>
#else
#include <pty.h>
#endif
#if defined(Q_OS_LINUX)
#include <sys/syscall.h>
#endif

namespace Velmora::Internal {

namespace {

// Each read takes up to 64 KiB; reading goes on until the batch reaches kBatchSize or the master
// has nothing more.
constexpr qsizetype kReadSize = 64 * 1024;
// The most output handed on per wake-up; the rest waits for the next turn of the event loop,
// so painting and keys keep their place during a flood.
constexpr qsizetype kBatchSize = 512 * 1024;
// Poll interval of the exit timer, used only when no pidfd can be opened.
constexpr int kExitPollMs = 50;

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void setCloseOnExec(int fd)
{
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

// In the child, between fork and exec, only async-signal-safe calls are allowed.

[[noreturn]] void failChild(int reportFd, int step, int error)
{
    // The report is two ints, the failed step and errno; 127 is the exit status of the failed
    // child.
    const int report[2] = { step, error };
    [[maybe_unused]] const ssize_t written = ::write(reportFd, report, sizeof report);
    ::_exit(127);
}

void resetSignals()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    // Ignored signals and the blocked mask would survive exec, so every catchable signal is set
    // back to its default and the mask emptied.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number = 1; number < NSIG; ++number) {
        if (number != SIGKILL && number != SIGSTOP)
            ::sigaction(number, &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The studio's own descriptors (sockets, other terminals) must not leak into the child.
void closeInheritedDescriptors(int keep)
{
#if defined(Q_OS_LINUX) && defined(SYS_close_range)
    // For example, with keep 7 this closes 3 to 6 and then 8 upward; if either call fails, the
    // loop below closes the descriptors one by one.
    const bool below = keep <= 3 || ::syscall(SYS_close_range, 3u, unsigned(keep - 1), 0u) == 0;
    if (below && ::syscall(SYS_close_range, unsigned(keep + 1), ~0u, 0u) == 0)
        return;
#endif
    const long limit = std::min<long>(::sysconf(_SC_OPEN_MAX), 65536);
    for (int fd = 3; fd < limit; ++fd) {
        if (fd != keep)
            ::close(fd);
    }
}

QString resolveProgram(const QString& program, const QStringList& environment)
{
    // A name with a slash is used as given; otherwise it is searched in the launch environment's
    // PATH (the last PATH entry wins). With no PATH there, findExecutable searches the system
    // PATH.
    if (program.contains(QLatin1Char('/')))
        return program;
    QStringList folders;
    for (const QString& entry : environment) {
        if (entry.startsWith(QLatin1String("PATH=")))
            folders = entry.mid(5).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    }
    return QStandardPaths::findExecutable(program, folders);
}

} // namespace

std::unique_ptr<PtyProcess> PtyProcess::start(const Launch& launch)
{
    const QString program = resolveProgram(launch.program, launch.environment);
    if (program.isEmpty())
        throw PtyStartError(QStringLiteral("Cannot start \"%1\": the program was not found.")
                                .arg(launch.program)
                                .toStdString());
    const QString folder = launch.workingDirectory.value_or(QString());
    // An empty folder means the child keeps the current directory.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        throw PtyStartError(QStringLiteral("Cannot start \"%1\": the folder \"%2\" does not exist.")
                                .arg(launch.program, folder)
                                .toStdString());

    // Everything the child needs is built before the fork.
    const QByteArray programPath = QFile::encodeName(program);
    const QByteArray folderPath = QFile::encodeName(folder);
    // storage owns the bytes that argv and envp point into; the reserve covers every push_back
    // (program, arguments, environment), so no reallocation can leave those pointers dangling.
    std::vector<QByteArray> storage;
    storage.reserve(size_t(launch.arguments.size() + launch.environment.size() + 1));
    std::vector<char*> argv;
    storage.push_back(programPath);
    argv.push_back(storage.back().data());
    for (const QString& argument : launch.arguments) {
        storage.push_back(argument.toUtf8());
        argv.push_back(storage.back().data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const QString& entry : launch.environment) {
        storage.push_back(entry.toUtf8());
        envp.push_back(storage.back().data());
    }
    envp.push_back(nullptr);

    struct winsize size;
    std::memset(&size, 0, sizeof size);
    // The size is clamped to 1..65535, the range of winsize's fields.
    size.ws_col = (unsigned short)std::clamp(launch.columns, 1, 0xFFFF);
    size.ws_row = (unsigned short)std::clamp(launch.rows, 1, 0xFFFF);

    // The child reports a failed chdir or exec through this pipe; exec closes it on success.
    int report[2];
    if (::pipe(report) != 0)
        throw PtyStartError(
            QStringLiteral("Cannot start \"%1\": %2").arg(launch.program, errorText(errno)).toStdString());
    setCloseOnExec(report[0]);
    setCloseOnExec(report[1]);

    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        throw PtyStartError(QStringLiteral("Cannot open a terminal for \"%1\": %2")
                                .arg(launch.program, errorText(error))
                                .toStdString());
    }
    if (pid == 0) {
        ::close(report[0]);
        resetSignals();
        // Every descriptor except the report pipe's write end is closed; forkpty has already
        // placed the terminal on 0, 1 and 2.
        closeInheritedDescriptors(report[1]);
        if (!folderPath.isEmpty() && ::chdir(folderPath.constData()) != 0)
            failChild(report[1], 1, errno);
        ::execve(programPath.constData(), argv.data(), envp.data());
        // Reached only when execve returns, that is, when it failed.
        failChild(report[1], 2, errno);
    }

    ::close(report[1]);
    int failure[2] = { 0, 0 };
    ssize_t got;
    do {
        // Blocks until exec succeeds (close-on-exec closes the pipe and read returns 0) or the
        // child writes its failure.
        got = ::read(report[0], failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // Only a complete report counts as failure; the child is reaped and the master closed before
    // throwing.
    if (got == ssize_t(sizeof failure)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        ::close(master);
        const QString reason = errorText(failure[1]);
        if (failure[0] == 1)
            throw PtyStartError(
                QStringLiteral("Cannot enter the folder \"%1\": %2").arg(folder, reason).toStdString());
        throw PtyStartError(
            QStringLiteral("Cannot start \"%1\": %2").arg(launch.program, reason).toStdString());
    }

    setCloseOnExec(master);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<PtyProcess>(new PtyProcess(master, pid));
}

PtyProcess::PtyProcess(int master, qint64 pid)
    : m_master(master)
    , m_pid(pid)
    , m_exitPromise(std::make_shared<QPromise<int>>())
{
    m_exitPromise->start();
    m_exitFuture = m_exitPromise->future();

    m_readNotifier = new QSocketNotifier(qintptr(m_master), QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyProcess::readAvailable);
    m_writeNotifier = new QSocketNotifier(qintptr(m_master), QSocketNotifier::Write, this);
    // The write notifier is enabled only while input is waiting in m_pendingWrite.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyProcess::flushPendingWrites);
    watchExit();
}

PtyProcess::~PtyProcess()
{
    delete m_readNotifier;
    delete m_writeNotifier;
    delete m_exitNotifier;
    // Closing the master hangs up the terminal: its processes get SIGHUP.
    if (m_master >= 0)
        ::close(m_master);
    if (m_pidFd >= 0)
        ::close(m_pidFd);
    // If no exit was seen and waitpid with WNOHANG returns 0, the child still runs and a detached
    // thread waits for it.
    if (!m_exitCode && m_pid > 0) {
        int status = 0;
        if (::waitpid(pid_t(m_pid), &status, WNOHANG) == 0) {
            // Still running: reap it when it ends so that it leaves no zombie behind.
            const pid_t pid = pid_t(m_pid);
            std::thread([pid] {
                int ignored = 0;
                while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) { }
            }).detach();
        }
    }
    if (!m_exitCode) {
        // Waiters on the future are not left hanging when no exit was seen.
        m_exitPromise->addResult(-1);
        m_exitPromise->finish();
    }
}

void PtyProcess::watchExit()
{
#if defined(Q_OS_LINUX) && defined(SYS_pidfd_open)
    // A pidfd becomes readable when the process exits, so no polling is needed.
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(m_pid), 0u));
    if (fd >= 0) {
        setCloseOnExec(fd);
        m_pidFd = fd;
        m_exitNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, &PtyProcess::checkExit);
        return;
    }
#endif
    m_exitPoll = new QTimer(this);
    m_exitPoll->setInterval(kExitPollMs);
    connect(m_exitPoll, &QTimer::timeout, this, &PtyProcess::checkExit);
    m_exitPoll->start();
}

void PtyProcess::checkExit()
{
    if (m_exitCode)
        return;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid_t(m_pid), &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    // Zero means still running. A waitpid error gives code -1; other statuses leave the exit
    // unrecorded.
    if (result == 0)
        return;
    int code = -1;
    if (result > 0) {
        if (WIFEXITED(status))
            code = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            code = 128 + WTERMSIG(status);
        else
            return;
    }
    m_exitCode = code;
    if (m_exitNotifier)
        m_exitNotifier->setEnabled(false);
    if (m_exitPoll)
        m_exitPoll->stop();
    m_exitPromise->addResult(code);
    m_exitPromise->finish();
    emit exited(code);
}

void PtyProcess::readAvailable()
{
    if (m_outputEnded)
        return;
    // A slot on output or outputError may delete this object, so the pointer is checked after each
    // emit.
    QPointer<PtyProcess> self(this);
    // One thread_local buffer is reused across calls instead of allocating per read.
    thread_local std::vector<char> buffer(static_cast<size_t>(kReadSize));
    QByteArray batch;
    for (;;) {
        const ssize_t got = ::read(m_master, buffer.data(), buffer.size());
        if (got > 0) {
            batch.append(buffer.data(), qsizetype(got));
            // At 64 KiB per read, eight full reads fill a batch; the notifier fires again for the
            // rest.
            if (batch.size() >= kBatchSize)
                break;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // End of file, or EIO once no process holds the terminal any more: the output is over.
        const int error = got < 0 ? errno : 0;
        if (!batch.isEmpty()) {
            emit output(batch);
            if (!self)
                return;
        }
        // EIO is a normal end, not an error.
        if (error != 0 && error != EIO) {
            emit outputError(QStringLiteral("Reading the terminal failed: %1").arg(errorText(error)));
            if (!self)
                return;
        }
        endOutput();
        return;
    }
    if (!batch.isEmpty())
        emit output(batch);
}

void PtyProcess::endOutput()
{
    if (m_outputEnded)
        return;
    m_outputEnded = true;
    // Stops further wake-ups for a master whose output is over.
    m_readNotifier->setEnabled(false);
    QPointer<PtyProcess> self(this);
    emit outputDone();
    // checkExit() runs after outputDone, so a listener that connects to exited inside its
    // outputDone handler still receives the code.
    if (self)
        checkExit();
}

bool PtyProcess::write(QByteArrayView bytes)
{
    if (m_master < 0)
        return false;
    // New bytes queue behind pending ones so the order of input is kept.
    if (!m_pendingWrite.isEmpty()) {
        m_pendingWrite.append(bytes);
        return true;
    }
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_master, data, size_t(left));
        if (written > 0) {
            data += written;
            left -= written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // Any other write error returns false and queues nothing.
        return false;
    }
    // The unwritten rest waits for the write notifier.
    if (left > 0) {
        m_pendingWrite.append(data, left);
        m_writeNotifier->setEnabled(true);
    }
    return true;
}

void PtyProcess::flushPendingWrites()
{
    // The queue is taken out first because write() appends to a non-empty queue; write() queues
    // any rest again and re-enables the notifier, and a failure drops the pending bytes.
    const QByteArray pending = std::exchange(m_pendingWrite, {});
    m_writeNotifier->setEnabled(false);
    if (!pending.isEmpty() && !write(pending))
        m_pendingWrite.clear();
}

bool PtyProcess::resize(int columns, int rows)
{
    if (m_master < 0)
        return false;
    struct winsize size;
    std::memset(&size, 0, sizeof size);
    size.ws_col = (unsigned short)std::clamp(columns, 1, 0xFFFF);
    size.ws_row = (unsigned short)std::clamp(rows, 1, 0xFFFF);
    // TIOCSWINSZ sets the terminal size, and the kernel sends SIGWINCH to its foreground process
    // group.
    return ::ioctl(m_master, TIOCSWINSZ, &size) == 0;
}

bool PtyProcess::signal(int signalNumber)
{
    // Nothing is sent once an exit is recorded, since the pid may then have been reaped and
    // reused.
    if (m_exitCode || m_pid <= 0)
        return false;
    return ::kill(pid_t(m_pid), signalNumber) == 0;
}

} // namespace Velmora::Internal
