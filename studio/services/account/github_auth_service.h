#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace Velmora {

namespace Internal {
class SignInCallbackListener;
}

enum class GitHubSignInStatus { success, cancelled, failed };

/// How a browser sign-in ended. The token is empty unless it succeeded; the message is the
/// sentence to show (empty for a plain cancel).
struct GitHubSignInResult {
    GitHubSignInStatus status = GitHubSignInStatus::failed;
    QString token;
    QString message;

    static GitHubSignInResult success(QString token)
    {
        return { GitHubSignInStatus::success, std::move(token), {} };
    }
    static GitHubSignInResult cancelled(QString message = {})
    {
        return { GitHubSignInStatus::cancelled, {}, std::move(message) };
    }
    static GitHubSignInResult failed(QString message)
    {
        return { GitHubSignInStatus::failed, {}, std::move(message) };
    }

    bool operator==(const GitHubSignInResult&) const = default;
};

/// What one browser sign-in asks for.
struct GitHubSignInRequest {
    QString provider = QStringLiteral("GitHub"); // named in every message
    QString scopes = QStringLiteral("read:user user:email");
    QUrl authUrl; // the page to open; empty: GitHub's authorisation page
};

/// Where the browser sign-in listens and what it opens. Empty texts take the built-in settings.
struct GitHubAuthOptions {
    static constexpr quint16 kCallbackPort = 8742;
    static constexpr std::chrono::seconds kCallbackTimeout { 300 };

    quint16 callbackPort = kCallbackPort; // 0: any free port
    std::chrono::milliseconds callbackTimeout = kCallbackTimeout;
    /// Opens a page in the external browser; false when it cannot. Default: QDesktopServices.
    std::function<bool(const QUrl&)> openBrowser;
    QString serviceUrl; // default BuiltInSettings::serviceUrl()
    QString authorizeUrl; // default BuiltInSettings::githubAuthorizeUrl()
    QString clientId; // default BuiltInSettings::githubClientId()
};

/// Signs in through the system browser. A sign-in opens a listener on the loopback address,
/// opens the provider's page in the browser and waits for the Velmora service to send the
/// browser back to the listener with `token`, `state` and, on failure, `error`. A token is
/// taken only when it comes back with the state this sign-in sent. One sign-in at a time.
///
/// The token is handed to the caller and nowhere else: it is never logged or shown.
/// Destroying the service while it waits abandons the wait (the awaiting caller is not resumed).
class GitHubAuthService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDefaultScopes = "read:user user:email";
    static constexpr const char* kRepoScopes = "read:user user:email repo";

    explicit GitHubAuthService(QObject* parent = nullptr);
    explicit GitHubAuthService(GitHubAuthOptions options, QObject* parent = nullptr);
    ~GitHubAuthService() override;

    /// Runs one browser sign-in for `state` (see newState).
    QCoro::Task<GitHubSignInResult> signIn(QString state, GitHubSignInRequest request = {});
    /// Ends a running wait: the sign-in gives cancelled with no message, and the port is free at once.
    void cancel();
    bool isRunning() const { return !m_listener.isNull(); }
    /// The port the running sign-in listens on; 0 when none runs.
    quint16 listeningPort() const;

    /// GitHub's authorisation page for this state and these scopes (state left out when empty).
    QUrl authorizationUrl(
        const QString& state, const QString& scopes = QString::fromLatin1(kDefaultScopes)) const;
    /// Where GitHub returns to: the Velmora service's `auth/login`.
    QUrl redirectUrl() const;

    /// A fresh state: 16 random bytes as 32 lower-case hexadecimal digits.
    static QString newState();

private:
    void finish(Internal::SignInCallbackListener* listener);

    GitHubAuthOptions m_options;
    QPointer<Internal::SignInCallbackListener> m_listener;
};

} // namespace Velmora
