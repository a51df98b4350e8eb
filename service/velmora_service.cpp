/*
 * Assembles the running service and runs its start and stop. start opens the account store, builds
 * the account service on it, creates the HTTP front end, checks the backend choice and scripts
 * folder, and builds the scripted backend. It then registers the health, root, account and AI
 * routes and listens. The backend's waits go through waitUnlessStopping, so pretended delays end
 * when shutdown begins. stop hands the grace period to the front end, whose stopped signal is
 * relayed as the service's own.
 */
#include "service/velmora_service.h"

#include "service/account_service.h"
#include "service/account_store.h"
#include "service/ai_routes.h"
#include "service/http_front_end.h"
#include "service/scripted_backend.h"

#include <QDir>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorotimer.h>

namespace Velmora::Service {

namespace {

/// Waits `wait`, or less when the service begins to stop: a pretended slow answer should
/// not hold up a shutdown.
QCoro::Task<> waitUnlessStopping(QPointer<HttpFrontEnd> frontEnd, std::chrono::milliseconds wait)
{
    // A null pointer means the front end is already gone, so the wait ends at once, as it does
    // during a shutdown.
    if (!frontEnd || frontEnd->isStopping())
        co_return;
    QTimer timer;
    timer.setSingleShot(true);
    // Restarting the timer with 0 ends the await on the next event-loop turn. The connection's
    // context is the local timer, so the connection disappears with the coroutine frame.
    QObject::connect(frontEnd, &HttpFrontEnd::stopping, &timer, [&timer] { timer.start(0); });
    timer.start(wait);
    co_await timer;
}

} // namespace

VelmoraService::VelmoraService(ServiceOptions options, LogSink log, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_log(std::move(log))
{ }

VelmoraService::~VelmoraService() = default;

// Returns false with *error set, so error must not be null. The store comes first because the
// account service keeps a reference to it. A failure after the front end exists leaves it in
// place, so stop still goes through it.
bool VelmoraService::start(QString* error)
{
    try {
        m_store = std::make_unique<AccountStore>(m_options.dataFolder);
    } catch (const AccountError& e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    m_accounts = std::make_unique<AccountService>(*m_store, m_options.signIn);

    // The front end is a child of the service. Its stopped signal is connected before any later
    // step can fail, so a later stop() still reaches the service's stopped.
    m_frontEnd = new HttpFrontEnd(m_options.limits, m_log, this);
    connect(m_frontEnd, &HttpFrontEnd::stopped, this, &VelmoraService::stopped);

    if (m_options.backend != QLatin1String("scripted")) {
        *error = QStringLiteral("There is no AI backend \"%1\"; the backends are: scripted.")
                     .arg(m_options.backend);
        return false;
    }
    const QString scripts
        = m_options.scriptsFolder.isEmpty() ? ScriptedBackend::demoFolder() : m_options.scriptsFolder;
    // Only the folder's existence is checked here; the backend reads its files on every request.
    if (!QDir(scripts).exists()) {
        *error
            = QStringLiteral("The scripts folder %1 does not exist.").arg(QDir::toNativeSeparators(scripts));
        return false;
    }
    // A QPointer, so a wait begun after the front end is deleted returns at once instead of
    // touching it.
    const QPointer<HttpFrontEnd> frontEnd(m_frontEnd);
    auto backend = std::make_unique<ScriptedBackend>(
        scripts, [frontEnd](std::chrono::milliseconds wait) { return waitUnlessStopping(frontEnd, wait); });
    m_ai = std::make_unique<AiRoutes>(*m_accounts, std::move(backend));

    Router& router = m_frontEnd->router();
    const QString backendName = m_ai->backend().name();
    // Answers without a session token and names the backend chosen at start.
    router.add("GET", QStringLiteral("health"), [backendName](HttpRequest) -> QCoro::Task<HttpResponse> {
        co_return HttpResponse::success(Json { { "status", "ok" }, { "service", "velmora-service" },
            { "version", VELMORA_SERVICE_VERSION }, { "backend", toStd(backendName) } });
    });
    // The empty path is the service's root address.
    router.add("GET", QString(), [](HttpRequest) -> QCoro::Task<HttpResponse> {
        co_return HttpResponse::text(200,
            QStringLiteral("The Velmora service %1 is running. The studio talks to it at this address.\n")
                .arg(QStringLiteral(VELMORA_SERVICE_VERSION)));
    });
    m_accounts->addRoutes(router);
    m_ai->addRoutes(router);

    // The front end returns 0 when it cannot listen, and otherwise the port actually bound.
    // baseUrl uses that bound port, which differs from the option when the option was 0.
    m_port = m_frontEnd->start(m_options.listenAddress, m_options.port);
    if (m_port == 0) {
        *error = QStringLiteral("Could not listen on %1 port %2: %3.")
                     .arg(m_options.listenAddress.toString())
                     .arg(m_options.port)
                     .arg(m_frontEnd->errorString());
        return false;
    }
    return true;
}

QString VelmoraService::baseUrl() const
{
    return m_options.baseUrl(m_port);
}

QStringList VelmoraService::summary() const
{
    // Lines for the start-up log. The AI and sign-in lines appear only when start got far enough
    // to build those parts.
    QStringList lines;
    lines << QStringLiteral("velmora-service %1").arg(QStringLiteral(VELMORA_SERVICE_VERSION));
    lines << QStringLiteral("data folder: %1").arg(QDir::toNativeSeparators(m_options.dataFolder));
    if (m_ai)
        lines << QStringLiteral("AI backend: %1").arg(m_ai->backend().description());
    if (m_accounts) {
        lines << QStringLiteral("browser sign-in: GitHub as %1, Google as %2, back to %3")
                     .arg(m_accounts->identity(Identity::Provider::GitHub).login,
                         m_accounts->identity(Identity::Provider::Google).login,
                         m_options.signIn.callback.toString());
    }
    // Any non-loopback address gets the note, including the wildcard addresses.
    if (!m_options.listenAddress.isLoopback()) {
        lines << QStringLiteral(
            "note: listening beyond this computer; the API needs a session token, and the sign-in "
            "pages still answer this computer only");
    }
    return lines;
}

void VelmoraService::stop()
{
    // Without a front end, start stopped at the store, and stopped is emitted at once, inside this
    // call, so a caller waiting for it still gets it.
    if (m_frontEnd)
        m_frontEnd->stop(m_options.shutdownGrace);
    else
        Q_EMIT stopped();
}

} // namespace Velmora::Service
