/*
 * Runs the velmora-service program as a child process for tests, listening on 127.0.0.1. The
 * constructor calls start, which learns the base URL from the first output line and then requires
 * GET health to answer 200. Start failures are recorded in m_error instead of thrown, and they
 * leave m_baseUrl invalid, so isRunning reports false. writeScript and queue write JSON into the
 * scripts folder, while issueToken runs the same binary as a one-shot command against the same
 * data folder. stop, also run by the destructor, ends the process and collects its stderr into
 * log().
 */
#include "local_service.h"

#include "io_utils.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>
#include <qcoro/qcoronetworkreply.h>

#include <chrono>
#include <csignal>
#include <stdexcept>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

using namespace std::chrono_literals;

namespace Velmora::Test {

namespace {

// Bounds both the wait for the announcement line and the health request.
constexpr auto kStartGuard = 60s;
// Bounds the graceful stop and every issue-token run.
constexpr int kStopWaitMs = 30'000;

// Copies every file below from, recreating its relative subfolders under to, and gives each copy
// owner read and write permission. Empty folders are not copied.
void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(source, target);
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

/// Runs a local event loop until `done` says so, the process reports, or the guard time passes.
template<typename Done> bool waitUntil(Done done, std::chrono::milliseconds guard, QProcess* process)
{
    // Returns without a loop when already done. Otherwise each stdout chunk, exit or process error
    // re-checks, and the single-shot timer ends the loop at the guard time. The final done()
    // decides, so a timeout yields false.
    if (done())
        return true;
    QEventLoop loop;
    const auto check = [&] {
        if (done())
            loop.quit();
    };
    QObject::connect(process, &QProcess::readyReadStandardOutput, &loop, check);
    QObject::connect(process, &QProcess::finished, &loop, check);
    QObject::connect(process, &QProcess::errorOccurred, &loop, check);
    QTimer::singleShot(guard, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

QString formValue(const QByteArray& page, const char* name)
{
    // Needs the attributes in the order name then value. For name="request" value="abc" it returns
    // abc, and an empty string when nothing matches.
    const QRegularExpression pattern(
        QStringLiteral("name=\"%1\" value=\"([^\"]*)\"").arg(QLatin1String(name)));
    return pattern.match(QString::fromUtf8(page)).captured(1);
}

} // namespace

// Delegates to the options constructor with defaults, so it also starts the service at once.
LocalService::LocalService()
    : LocalService(Options {})
{ }

LocalService::LocalService(const Options& options)
{
    start(options);
}

// Stopping here means a test that never calls stop still ends its service.
LocalService::~LocalService()
{
    stop();
}

QString LocalService::dataDir() const
{
    // The data folder lives in the temporary directory and is passed as --data both to the service
    // and to issue-token.
    return m_dir.filePath(QStringLiteral("data"));
}

bool LocalService::isRunning() const
{
    // A valid base URL is required too. A failed health check and stop both clear it, so a process
    // still running after a failed check does not count.
    return m_process && m_process->state() == QProcess::Running && m_baseUrl.isValid();
}

void LocalService::start(const Options& options)
{
    const QString program = qEnvironmentVariable("VELMORA_SERVICE_BINARY");
    // On this early return m_process stays null, which stop and isRunning handle.
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        m_error = QStringLiteral(
            "VELMORA_SERVICE_BINARY does not name the velmora-service program; register the test "
            "with velmora_add_test and build velmora-service.");
        return;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("Could not make a temporary folder for the service.");
        return;
    }
    m_scriptsDir = options.scriptsDir;
    // Without a given folder, the demo scripts are copied into the temporary directory so tests
    // can change them freely.
    if (m_scriptsDir.isEmpty()) {
        m_scriptsDir = m_dir.filePath(QStringLiteral("scripts"));
        QDir().mkpath(m_scriptsDir);
        copyTree(QDir(supportDir()).filePath(QStringLiteral("../../service/demo")), m_scriptsDir);
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inherited VELMORA_SERVICE_ variables are dropped so the outer environment cannot steer the
    // service. options.environment is applied afterwards and may set them again.
    for (const QString& key : environment.keys()) {
        if (key.startsWith(QLatin1String("VELMORA_SERVICE_")))
            environment.remove(key);
    }
    for (const QString& key : options.environment.keys())
        environment.insert(key, options.environment.value(key));

    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(environment);
#ifdef Q_OS_LINUX
    // A test that crashes takes its service with it.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    // Port 0 leaves the port choice to the service; the real address is read from its
    // announcement. Options arguments follow the defaults.
    QStringList arguments { QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
        QStringLiteral("0"), QStringLiteral("--data"), dataDir(), QStringLiteral("--scripts"), m_scriptsDir };
    arguments += options.arguments;
    m_process->start(program, arguments);

    QByteArray announced;
    const bool listening = waitUntil(
        [&] {
            announced += m_process->readAllStandardOutput();
            return announced.contains('\n') || m_process->state() == QProcess::NotRunning;
        },
        kStartGuard, m_process.get());
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("Listening on (\\S+)")).match(QString::fromUtf8(announced));
    // A missing announcement or one without "Listening on" kills the process. log() folds its
    // stderr into the error text.
    if (!listening || !match.hasMatch()) {
        m_error = QStringLiteral("velmora-service did not start: %1").arg(log().trimmed());
        m_process->kill();
        m_process->waitForFinished();
        return;
    }
    m_baseUrl = QUrl(match.captured(1));

    // The health check is made synchronous with a local loop. The isFinished test avoids waiting
    // on a reply that has already finished.
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url(QStringLiteral("health")))));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kStartGuard, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    // A timeout or any status but 200 clears the base URL. The process is left running until stop.
    if (!reply->isFinished() || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        m_error = QStringLiteral("velmora-service does not answer GET health: %1").arg(reply->errorString());
        m_baseUrl.clear();
    }
}

QString LocalService::issueToken(const QString& userName)
{
    // Uses a default Account.
    return issueToken(userName, Account {});
}

QString LocalService::issueToken(const QString& userName, const Account& account)
{
    // The provider is always passed, while email and display name are passed only when non-empty.
    // A failure or a timeout stores the program's stderr in m_error and returns an empty string;
    // success returns trimmed stdout.
    QProcess process;
    QStringList arguments { QStringLiteral("issue-token"), QStringLiteral("--data"), dataDir(),
        QStringLiteral("--user"), userName, QStringLiteral("--provider"), account.provider };
    if (!account.email.isEmpty())
        arguments << QStringLiteral("--email") << account.email;
    if (!account.displayName.isEmpty())
        arguments << QStringLiteral("--display-name") << account.displayName;
    process.start(qEnvironmentVariable("VELMORA_SERVICE_BINARY"), arguments);
    if (!process.waitForFinished(kStopWaitMs) || process.exitCode() != 0) {
        m_error = QString::fromUtf8(process.readAllStandardError()).trimmed();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void LocalService::writeScript(const QString& name, const Json& content) const
{
    // Written with an indent of 2 into the scripts folder in use, whether given or copied.
    writeBytesAtomically(QDir(m_scriptsDir).filePath(name), dumpJson(content, 2));
}

Json LocalService::queued() const
{
    // A missing or unreadable file and invalid JSON all give an empty object.
    QFile file(QDir(m_scriptsDir).filePath(QStringLiteral("queue.json")));
    if (!file.open(QIODevice::ReadOnly))
        return Json::object();
    return tryParseJson(file.readAll()).value_or(Json::object());
}

void LocalService::queue(const QString& key, const Json& steps) const
{
    Json queue = queued();
    // operator[] creates the key if absent, and a value that is not an array is replaced by an
    // empty array. A single non-array step is wrapped, so queuing step a twice under "x" gives
    // "x": [a, a].
    Json& list = queue[toStd(key)];
    if (!list.is_array())
        list = Json::array();
    for (const Json& step : steps.is_array() ? steps : Json::array({ steps }))
        list.push_back(step);
    writeBytesAtomically(QDir(m_scriptsDir).filePath(QStringLiteral("queue.json")), dumpJson(queue, 2));
}

QString LocalService::log()
{
    // Appends only stderr not yet read, so m_log grows across calls and keeps earlier output.
    if (m_process)
        m_log += QString::fromUtf8(m_process->readAllStandardError());
    return m_log;
}

int LocalService::stop()
{
    // Gives -1 if the process was never started. For one that already ended, it gives the exit
    // code when that exit was normal, and -1 otherwise.
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return m_process && m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
    // Terminate first and wait up to kStopWaitMs, then kill. A killed or crashed process gives -1.
    m_process->terminate();
    bool ended = m_process->waitForFinished(kStopWaitMs);
    if (!ended) {
        m_process->kill();
        m_process->waitForFinished();
    }
    // Collects the final stderr so log() still holds it after the process is gone.
    log();
    m_baseUrl.clear();
    return ended && m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

// Drives the sign-in flow over plain HTTP with redirects handled by hand, so each step's status
// can be checked. Failures throw std::runtime_error, which reaches whoever awaits the task. It
// returns the callback URL whether or not that URL is visited.
QCoro::Task<QUrl> LocalService::completeSignIn(QUrl pageUrl, bool accept, bool visitCallback)
{
    QNetworkAccessManager network;
    network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    const auto fail = [](const QString& what) { throw std::runtime_error(what.toStdString()); };
    const auto statusOf = [](QNetworkReply* reply) {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    const auto locationOf = [](QNetworkReply* reply, const QUrl& base) {
        // Location may be relative, so it is resolved against the URL of the request that returned
        // it.
        return base.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
    };

    std::unique_ptr<QNetworkReply> page(network.get(QNetworkRequest(pageUrl)));
    co_await page.get();
    QUrl next;
    // A 302 on the first page means the request was refused at once; its Location already points
    // to the callback.
    if (statusOf(page.get()) == 302) {
        next = locationOf(page.get(), pageUrl); // refused at once, on to the callback with an error
    } else {
        if (statusOf(page.get()) != 200)
            fail(QStringLiteral("The sign-in page answered HTTP %1: %2")
                     .arg(statusOf(page.get()))
                     .arg(QString::fromUtf8(page->readAll())));
        // The hidden request field ties the confirmation to this sign-in request.
        const QString requestId = formValue(page->readAll(), "request");
        if (requestId.isEmpty())
            fail(QStringLiteral("The sign-in page has no form."));

        // Resolving an absolute path keeps the page's scheme and host and replaces only the path.
        QNetworkRequest post(pageUrl.resolved(QUrl(QStringLiteral("/auth/confirm"))));
        post.setHeader(
            QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("request"), requestId);
        form.addQueryItem(
            QStringLiteral("decision"), accept ? QStringLiteral("allow") : QStringLiteral("deny"));
        std::unique_ptr<QNetworkReply> confirmed(
            network.post(post, form.toString(QUrl::FullyEncoded).toUtf8()));
        co_await confirmed.get();
        // Confirming must answer 303, and its Location is the login step, which must answer 302
        // with the callback.
        if (statusOf(confirmed.get()) != 303)
            fail(QStringLiteral("Confirming the sign-in answered HTTP %1.").arg(statusOf(confirmed.get())));

        const QUrl login = locationOf(confirmed.get(), post.url());
        std::unique_ptr<QNetworkReply> exchanged(network.get(QNetworkRequest(login)));
        co_await exchanged.get();
        if (statusOf(exchanged.get()) != 302)
            fail(QStringLiteral("auth/login answered HTTP %1.").arg(statusOf(exchanged.get())));
        next = locationOf(exchanged.get(), login);
    }

    if (visitCallback) {
        // The callback's answer is not checked; only the visit is made.
        std::unique_ptr<QNetworkReply> callback(network.get(QNetworkRequest(next)));
        co_await callback.get();
    }
    co_return next;
}

} // namespace Velmora::Test
