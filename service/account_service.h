#pragma once

#include "service/account_store.h"
#include "service/router.h"

#include <QHash>
#include <QUrl>

#include <functional>

namespace Velmora::Service {

/// Who the local sign-in pages sign in as, and where they send the browser back to.
struct SignInSettings {
    QString userName = QStringLiteral("local"); // the GitHub login of the local GitHub sign-in
    QString displayName; // empty: the user name
    QString email;
    QString googleEmail; // empty: the user name at "localhost"
    QString githubToken; // handed to the account signed in as userName through GitHub; never logged
    QUrl callback { QStringLiteral("http://127.0.0.1:8742/") }; // the studio's sign-in callback
};

/// The account side of the service: the profile, link tickets and the browser sign-in.
///
/// A browser sign-in runs like an OAuth authorisation. The studio opens `auth/github/authorize`
/// (or `auth/google/start`) with a `state`; the page asks "Sign in to Velmora as <name>", where
/// the name comes from the service's settings, never from the page. Confirming posts to
/// `auth/confirm`, which sends the browser to `auth/login` with a one-time `code`, as GitHub
/// would; `auth/login` exchanges the code for a new session and sends the browser on to the
/// studio's callback with `token` and the same `state`, or with `error`. A state of the form
/// "<state>~<ticket>" carries a link ticket: the sign-in then links the provider to the
/// ticket's account instead of signing in to an account of its own.
///
/// The pages answer only browsers on the same machine (a loopback peer) and, where the system
/// tells (Linux), only the user who runs the service; the token only ever goes to the configured
/// callback address. Request ids, codes and tickets are single-use, short-lived, and kept in
/// memory by their SHA-256 digests.
class AccountService {
public:
    using Clock = std::function<QDateTime()>;
    /// Decides whether a request may use the sign-in pages.
    using BrowserCheck = std::function<bool(const HttpRequest&)>;

    static constexpr int kPageMinutes = 10;
    static constexpr int kCodeMinutes = 5;
    static constexpr int kTicketMinutes = 10;

    AccountService(
        AccountStore& store, SignInSettings settings, Clock clock = {}, BrowserCheck browserCheck = {});

    void addRoutes(Router& router);

    /// The account of the request's bearer token; otherwise the 401 answer to give.
    std::variant<Account, HttpResponse> authenticate(const HttpRequest& request);

    HttpResponse profile(const HttpRequest& request);
    HttpResponse linkTicket(const HttpRequest& request);
    HttpResponse signInPage(const HttpRequest& request, Identity::Provider provider);
    HttpResponse confirm(const HttpRequest& request);
    HttpResponse login(const HttpRequest& request);

    /// The identity the local pages sign in as.
    Identity identity(Identity::Provider provider) const;

private:
    struct Pending {
        Identity::Provider provider = Identity::Provider::GitHub;
        QString state;
        QString linkAccountId; // empty: a sign-in of its own
        QDateTime expiresAt;
    };
    struct Ticket {
        QString accountId;
        QDateTime expiresAt;
    };

    HttpResponse page(int status, const QString& html) const;
    HttpResponse refusedBrowser() const;
    HttpResponse toCallback(const QString& state, const QString& key, const QString& value) const;
    QString issue(QHash<QString, Pending>& table, const Pending& pending, int minutes);
    void prune();
    QDateTime now() const;

    AccountStore& m_store;
    SignInSettings m_settings;
    Clock m_clock;
    BrowserCheck m_browserCheck;
    QHash<QString, Pending> m_pages; // request ids of pages shown, waiting for a choice
    QHash<QString, Pending> m_codes; // codes waiting for their exchange at auth/login
    QHash<QString, Ticket> m_tickets;
};

/// A state may travel back to the studio only when it is printable ASCII and not too long.
bool isAcceptableState(const QString& state);

} // namespace Velmora::Service
