// velmora-service: the local Velmora service. See service/README.md or velmora-service --help.

#include "service/account_store.h"
#include "service/service_options.h"
#include "service/velmora_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace Velmora::Service;

namespace {

int g_signalPipe[2] = { -1, -1 };

// Runs inside a signal handler, so it only writes one byte to the non-blocking pipe. If the pipe
// is full the byte is dropped, but the pipe is then already readable for the event loop.
void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

/// SIGTERM and SIGINT reach the event loop through a pipe, where stopping is safe.
bool installStopSignals()
{
    if (::pipe(g_signalPipe) != 0)
        return false;
    // Both ends are non-blocking, so the handler never stalls and the reader's drain loop stops at
    // an empty pipe. Close-on-exec keeps the descriptors out of child processes.
    for (const int fd : g_signalPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    struct sigaction action { };
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // With SIGPIPE ignored, writing to a socket the peer has closed fails with an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

void printTo(FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

void logLine(const QString& line)
{
    printTo(stderr,
        QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + line
            + QLatin1Char('\n'));
}

QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

/// Qt HttpServer's debug output prints whole requests, Authorization headers included: it stays
/// off whatever logging rules the environment sets.
void quietHttpServer(QLoggingCategory* category)
{
    // Chains to the filter that was installed before, so its rules still apply and this one has
    // the last word on the qt.httpserver categories.
    if (g_previousFilter)
        g_previousFilter(category);
    // Comparing only 13 characters, the length of "qt.httpserver", also catches its subcategories.
    if (qstrncmp(category->categoryName(), "qt.httpserver", 13) == 0)
        category->setEnabled(QtDebugMsg, false);
}

int issueToken(const Command& command)
{
    try {
        // Any AccountError from opening the store, signing in or opening the session ends here
        // with exit status 1; other exceptions are not caught.
        AccountStore store(command.options.dataFolder);
        const Account account = store.signIn(command.identity);
        printTo(stdout, store.openSession(account.id) + QLatin1Char('\n'));
        return 0;
    } catch (const AccountError& e) {
        printTo(stderr, QStringLiteral("velmora-service issue-token: %1\n").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Installed before QCoreApplication exists, so the filter also covers categories that are set
    // up while the application starts.
    g_previousFilter = QLoggingCategory::installFilter(quietHttpServer);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-service"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_SERVICE_VERSION));

    const Command command
        = parseCommand(QCoreApplication::arguments(), QProcessEnvironment::systemEnvironment());
    switch (command.kind) {
    case Command::Kind::Help:
    case Command::Kind::Version:
        printTo(stdout, command.text);
        return 0;
    case Command::Kind::Error:
        printTo(stderr, QStringLiteral("velmora-service: %1\n").arg(command.text));
        // A bad command line exits with status 2; failures while running use status 1.
        return 2;
    case Command::Kind::IssueToken:
        return issueToken(command);
    case Command::Kind::Serve:
        break;
    }

    // Set up before the service starts, so a SIGTERM or SIGINT during start-up is queued in the
    // pipe instead of ending the process at once.
    if (!installStopSignals()) {
        printTo(stderr, QStringLiteral("velmora-service: could not set up the stop signals.\n"));
        return 1;
    }
    VelmoraService service(command.options, logLine);
    QString error;
    if (!service.start(&error)) {
        printTo(stderr, QStringLiteral("velmora-service: %1\n").arg(error));
        return 1;
    }
    for (const QString& line : service.summary())
        logLine(line);
    printTo(stdout, QStringLiteral("Listening on %1\n").arg(service.baseUrl()));

    int stopRequests = 0;
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    // Drains every queued byte in one go. The first stop request starts a graceful stop; any later
    // one, even in the same batch, exits at once with status 1.
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char byte;
        while (::read(g_signalPipe[0], &byte, 1) > 0)
            ++stopRequests;
        if (stopRequests > 1) {
            logLine(QStringLiteral("stopping at once"));
            QCoreApplication::exit(1);
            return;
        }
        logLine(QStringLiteral("stopping: finishing the answers in flight"));
        service.stop();
    });
    // The normal way out: quit makes exec return 0 once the service reports that it has finished
    // stopping.
    QObject::connect(&service, &VelmoraService::stopped, &app, [] {
        logLine(QStringLiteral("stopped"));
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
