#include "controllers/session_controller.h"

#include "core/detach.h"
#include "core/observable.h"
#include "navigation.h"
#include "services/account/session_token.h"

#include <QPointer>

#include <exception>

namespace Velmora {

SessionController::SessionController(QObject* parent)
    : SessionController(SessionOptions(), parent)
{ }

SessionController::SessionController(SessionOptions options, QObject* parent)
    : QObject(parent)
    , m_client(options.serviceUrl, options.timeouts)
{
    if (options.auth.serviceUrl.isEmpty())
        options.auth.serviceUrl = m_client.baseUrl();
    m_auth = new GitHubAuthService(std::move(options.auth), this);
    connect(&SessionEvents::instance(), &SessionEvents::sessionRejected, this,
        &SessionController::onSessionRejected);
}

SessionController::~SessionController() = default;

void SessionController::onInit()
{
    restore();
}

// --- Observable state ---

void SessionController::setProfile(std::optional<UserProfile> profile)
{
    setObserved(this, m_profile, std::move(profile), &SessionController::profileChanged);
}

void SessionController::setRestoring(bool restoring)
{
    setObserved(this, m_restoring, restoring, &SessionController::restoringChanged);
}

void SessionController::setBusy(bool busy)
{
    setObserved(this, m_busy, busy, &SessionController::busyChanged);
}

void SessionController::setProvider(std::optional<SignInProvider> provider)
{
    setObserved(this, m_provider, provider, &SessionController::providerChanged);
}

void SessionController::setError(const QString& error)
{
    setObserved(this, m_error, error, &SessionController::errorChanged);
}

// --- Flows ---

QCoro::Task<> SessionController::restore()
{
    QPointer<SessionController> self(this);
    setRestoring(true);
    bool failed = false;
    try {
        const QString token = co_await SessionToken::read();
        if (!self)
            co_return;
        if (!token.isEmpty()) {
            UserProfile profile = co_await m_client.loadProfile(token);
            if (!self)
                co_return;
            setProfile(std::move(profile));
        }
    } catch (const std::exception&) {
        // A token that no longer works (or cannot be checked) is dropped: the login screen follows.
        failed = true;
    }
    if (failed)
        co_await SessionToken::remove();
    if (self)
        setRestoring(false);
}

QCoro::Task<bool> SessionController::signIn(bool withRepoScope)
{
    return runSignIn(SignInProvider::gitHub, withRepoScope);
}

QCoro::Task<bool> SessionController::signInWithGoogle()
{
    return runSignIn(SignInProvider::google, false);
}

void SessionController::cancelSignIn()
{
    if (m_busy)
        m_cancelRequested = true; // also stops a sign-in that has not opened the browser yet
    m_auth->cancel();
}

QCoro::Task<> SessionController::signOut()
{
    // A sign-in still waiting would sign the account straight back in.
    cancelSignIn();
    QCoro::Task<> removal = SessionToken::remove();
    setProfile(std::nullopt);
    co_await removal;
}

QCoro::Task<bool> SessionController::runSignIn(SignInProvider provider, bool withRepoScope)
{
    // One browser sign-in at a time; the running one keeps its state and its screens.
    if (m_busy)
        co_return false;

    QPointer<SessionController> self(this);
    m_cancelRequested = false;
    setBusy(true);
    setProvider(provider);
    setError(QString());
    // However the attempt ends, also by an error that is not ours to catch, busy is cleared.
    struct ClearBusy {
        QPointer<SessionController> session;
        ~ClearBusy()
        {
            if (session)
                session->setBusy(false);
        }
    };
    const ClearBusy clearBusy { self };

    const GitHubSignInResult result = co_await browserSignIn(provider, withRepoScope);
    if (!self)
        co_return false;
    if (result.status != GitHubSignInStatus::success) {
        // A cancel leaves no error, also when the wait ran out and the result says so.
        if (result.status == GitHubSignInStatus::failed)
            setError(result.message);
        co_return false;
    }

    co_await SessionToken::store(result.token);
    if (!self)
        co_return false;
    QString failure;
    try {
        UserProfile profile = co_await m_client.loadProfile(result.token);
        if (!self)
            co_return false;
        setProfile(std::move(profile));
        co_return true;
    } catch (const ServiceException& e) {
        failure = QStringLiteral("Signed in, but the profile could not be loaded: %1").arg(e.reason());
    }
    if (self)
        setError(failure);
    co_return false;
}

QCoro::Task<GitHubSignInResult> SessionController::browserSignIn(SignInProvider provider, bool withRepoScope)
{
    QPointer<SessionController> self(this);
    QString state = GitHubAuthService::newState();
    GitHubSignInRequest request;
    request.provider = enumLabel(provider);
    if (provider == SignInProvider::google) {
        request.authUrl = m_client.googleStartUrl(state);
        co_return co_await m_auth->signIn(state, request);
    }

    request.scopes = QString::fromLatin1(
        withRepoScope ? GitHubAuthService::kRepoScopes : GitHubAuthService::kDefaultScopes);
    if (m_profile) {
        // Signed in already (with Google): this sign-in links GitHub to the same account.
        const QString token = co_await SessionToken::read();
        if (!self)
            co_return GitHubSignInResult::cancelled();
        if (!token.isEmpty()) {
            QString ticket;
            QString failure;
            try {
                ticket = co_await m_client.linkTicket(token);
            } catch (const ServiceException& e) {
                failure = QStringLiteral("Could not start connecting GitHub: %1").arg(e.reason());
            }
            if (!failure.isEmpty())
                co_return GitHubSignInResult::failed(failure);
            if (!self)
                co_return GitHubSignInResult::cancelled();
            state += QLatin1Char('~') + ticket;
        }
    }
    if (m_cancelRequested)
        co_return GitHubSignInResult::cancelled();
    co_return co_await m_auth->signIn(state, request);
}

void SessionController::onSessionRejected()
{
    // The restore meets a refused token too, before any profile is loaded; it drops it itself.
    if (!isSignedIn())
        return;
    detach(signOut());
    Navigation::toLogin();
}

} // namespace Velmora
