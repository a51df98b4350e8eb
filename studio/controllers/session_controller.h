#pragma once

#include "models/sign_in_provider.h"
#include "models/user_profile.h"
#include "services/account/github_auth_service.h"
#include "services/account/session_client.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace Velmora {

/// Where the session talks to. Empty texts and the default options take the built-in settings;
/// tests point them at a service of their own and play the browser.
struct SessionOptions {
    QString serviceUrl; // the Velmora service; empty: the built-in address
    ServiceTimeouts timeouts = SessionClient::defaultTimeouts();
    GitHubAuthOptions auth; // the browser sign-in: callback port, wait limit, browser
};

/// The one owner of the signed-in state. At start it restores the stored session token and
/// loads the account's profile with it; the sign-in screens run a browser sign-in with GitHub or
/// Google, which hands back a new token that is stored and used to load the profile. Signing in
/// with GitHub while already signed in (with Google) links GitHub to that account: the link
/// ticket travels in the sign-in's state after a "~".
///
/// The token lives only in the credential store (SessionToken); it is never shown or logged.
/// When the Velmora service refuses the token of a loaded session (SessionEvents), the session
/// signs out and the studio goes back to "/login".
class SessionController : public QObject {
    Q_OBJECT
public:
    explicit SessionController(QObject* parent = nullptr);
    explicit SessionController(SessionOptions options, QObject* parent = nullptr);
    ~SessionController() override;

    /// Runs once when the controller is registered: restores the stored session.
    void onInit();

    const std::optional<UserProfile>& profile() const { return m_profile; }
    /// The start-up restore is still running.
    bool restoring() const { return m_restoring; }
    /// A browser sign-in (and the profile load after it) is running.
    bool busy() const { return m_busy; }
    /// Which sign-in runs or ran last; none before the first.
    std::optional<SignInProvider> provider() const { return m_provider; }
    /// The last sign-in's failure, as a sentence for the user; empty when none.
    QString error() const { return m_error; }
    bool isSignedIn() const { return m_profile.has_value(); }
    /// A GitHub sign-in is running.
    bool signingInWithGitHub() const { return m_busy && m_provider == SignInProvider::gitHub; }

    void setProfile(std::optional<UserProfile> profile);
    void setRestoring(bool restoring);
    void setBusy(bool busy);
    void setProvider(std::optional<SignInProvider> provider);
    void setError(const QString& error);

    /// Reads the stored token and loads its profile; a token that fails is dropped.
    QCoro::Task<> restore();
    /// Signs in through the browser with GitHub (linking GitHub when already signed in). True
    /// when the account is signed in afterwards. `withRepoScope` also asks for repository access.
    QCoro::Task<bool> signIn(bool withRepoScope = false);
    /// Signs in through the browser with Google.
    QCoro::Task<bool> signInWithGoogle();
    /// Ends a running browser wait; the sign-in ends without an error.
    void cancelSignIn();
    /// Forgets the token and the profile.
    QCoro::Task<> signOut();

Q_SIGNALS:
    void profileChanged();
    void restoringChanged();
    void busyChanged();
    void providerChanged();
    void errorChanged();

private:
    QCoro::Task<bool> runSignIn(SignInProvider provider, bool withRepoScope);
    QCoro::Task<GitHubSignInResult> browserSignIn(SignInProvider provider, bool withRepoScope);
    void onSessionRejected();

    SessionClient m_client;
    GitHubAuthService* m_auth;
    std::optional<UserProfile> m_profile;
    bool m_restoring = true;
    bool m_busy = false;
    std::optional<SignInProvider> m_provider;
    QString m_error;
    bool m_cancelRequested = false;
};

} // namespace Velmora
