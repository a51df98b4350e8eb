/*
 * Runs one browser sign-in at a time. signIn opens a SignInCallbackListener on the configured
 * port, opens the authorisation page through the openBrowser hook, waits for the listener's
 * finished signal and turns its outcome into a GitHubSignInResult via resultOf. m_listener marks
 * the running sign-in; cancel clears it and cancels the listener, and finish closes and schedules
 * deletion of the listener on every exit after it opened. The constructor fills empty options from
 * BuiltInSettings.
 */
#include "services/account/github_auth_service.h"

#include "config/built_in_settings.h"
#include "core/secure_random.h"
#include "services/account/sign_in_callback.h"

#include <QDesktopServices>
#include <qcoro/qcorosignal.h>

#include <exception>

namespace Velmora {

using Internal::SignInCallbackListener;

namespace {

QString encoded(const QString& value)
{
    // Everything but unreserved characters is percent-encoded, e.g. "read:user user:email" becomes
    // "read%3Auser%20user%3Aemail".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

GitHubSignInResult resultOf(const SignInCallbackListener& listener, const QString& provider)
{
    // Timeout gives cancelled with a message; a cancel, or an outcome still waiting, gives a plain
    // cancel; only a callback goes on to the checks below.
    switch (listener.outcome()) {
    case SignInCallbackListener::Outcome::timedOut:
        return GitHubSignInResult::cancelled(
            QStringLiteral("Timed out waiting for %1 to call back.").arg(provider));
    case SignInCallbackListener::Outcome::cancelled:
    case SignInCallbackListener::Outcome::waiting:
        return GitHubSignInResult::cancelled();
    case SignInCallbackListener::Outcome::called:
        break;
    }
    // The checks run in order: a token wins, then a state mismatch, then the error text, then a
    // generic failure.
    if (!listener.token().isEmpty())
        return GitHubSignInResult::success(listener.token());
    if (listener.stateMismatch())
        return GitHubSignInResult::failed(
            QStringLiteral("%1 sign-in answered a different request. Try again.").arg(provider));
    if (!listener.error().isEmpty())
        return GitHubSignInResult::failed(
            QStringLiteral("%1 sign-in failed: %2").arg(provider, listener.error()));
    return GitHubSignInResult::failed(
        QStringLiteral("%1 sign-in did not return an access token.").arg(provider));
}

} // namespace

GitHubAuthService::GitHubAuthService(QObject* parent)
    : GitHubAuthService(GitHubAuthOptions(), parent)
{ }

GitHubAuthService::GitHubAuthService(GitHubAuthOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // Each default is filled only when the option is empty, so an explicit value always wins.
    if (!m_options.openBrowser)
        m_options.openBrowser = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    if (m_options.serviceUrl.isEmpty())
        m_options.serviceUrl = BuiltInSettings::serviceUrl();
    if (m_options.authorizeUrl.isEmpty())
        m_options.authorizeUrl = BuiltInSettings::githubAuthorizeUrl();
    if (m_options.clientId.isEmpty())
        m_options.clientId = BuiltInSettings::githubClientId();
}

GitHubAuthService::~GitHubAuthService() = default;

QString GitHubAuthService::newState()
{
    return SecureRandom::hex(16);
}

QUrl GitHubAuthService::redirectUrl() const
{
    return QUrl(BuiltInSettings::joinUrl(m_options.serviceUrl, QStringLiteral("auth/login")));
}

QUrl GitHubAuthService::authorizationUrl(const QString& state, const QString& scopes) const
{
    QUrl url(m_options.authorizeUrl);
    // Any query already in the authorise URL is kept in its encoded form, and the new pairs are
    // appended after an '&'.
    QString query = url.query(QUrl::FullyEncoded);
    const auto add = [&query](const char* key, const QString& value) {
        if (!query.isEmpty())
            query += QLatin1Char('&');
        query += QLatin1String(key) + QLatin1Char('=') + encoded(value);
    };
    add("client_id", m_options.clientId);
    // The redirect URL is encoded once more as a query value, so its ':' and '/' travel as %3A and
    // %2F.
    add("redirect_uri", redirectUrl().toString(QUrl::FullyEncoded));
    add("scope", scopes);
    if (!state.isEmpty())
        add("state", state);
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

quint16 GitHubAuthService::listeningPort() const
{
    return m_listener ? m_listener->port() : 0;
}

void GitHubAuthService::cancel()
{
    // m_listener is cleared before cancelling, so isRunning is already false and a new signIn is
    // allowed while the cancelled one finishes.
    if (SignInCallbackListener* listener = m_listener) {
        m_listener = nullptr;
        listener->cancel();
    }
}

void GitHubAuthService::finish(SignInCallbackListener* listener)
{
    listener->close();
    if (m_listener == listener)
        m_listener = nullptr;
    // deleteLater, since finish can run inside the listener's own finished emission, which resumes
    // signIn.
    listener->deleteLater();
}

QCoro::Task<GitHubSignInResult> GitHubAuthService::signIn(QString state, GitHubSignInRequest request)
{
    const QString provider = request.provider;
    // A second call while one runs fails at once, without touching the running listener.
    if (m_listener)
        co_return GitHubSignInResult::failed(QStringLiteral("A sign-in is already in progress."));

    auto* listener = new SignInCallbackListener(state, this);
    QString listenError;
    if (!listener->open(m_options.callbackPort, &listenError)) {
        // It was never stored in m_listener, so it is deleted directly.
        delete listener;
        co_return GitHubSignInResult::failed(
            QStringLiteral("Could not listen on port %1 for the %2 callback. %3")
                .arg(QString::number(m_options.callbackPort), provider, listenError));
    }
    m_listener = listener;

    // A request's own authUrl replaces the computed page.
    const QUrl page = request.authUrl.isEmpty() ? authorizationUrl(state, request.scopes) : request.authUrl;
    bool opened = false;
    // The openBrowser hook may throw. On either failure the listener is finished, freeing the
    // port.
    try {
        opened = m_options.openBrowser(page);
    } catch (const std::exception& e) {
        finish(listener);
        co_return GitHubSignInResult::failed(QString::fromUtf8(e.what()));
    }
    if (!opened) {
        finish(listener);
        co_return GitHubSignInResult::failed(
            QStringLiteral("Could not open the browser to sign in with %1.").arg(provider));
    }

    listener->startWaiting(m_options.callbackTimeout);
    // The outcome is checked first, so an outcome settled during startWaiting does not wait for a
    // finished signal already emitted.
    if (listener->outcome() == SignInCallbackListener::Outcome::waiting)
        co_await qCoro(listener, &SignInCallbackListener::finished);

    // The listener is our child: having been resumed by it, we are still here.
    GitHubSignInResult result = resultOf(*listener, provider);
    // The result is read before the listener is closed and freed.
    finish(listener);
    co_return result;
}

} // namespace Velmora
