#pragma once

#include "models/user_profile.h"
#include "services/account/service_transport.h"

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace Velmora {

/// A request of the session client that failed: no answer, a status outside 200 to 299, or an
/// answer without the expected data. `message` is a finished sentence; `reason` is what went
/// wrong in words that fit after a colon ("Could not start connecting GitHub: <reason>").
class ServiceException : public std::runtime_error {
public:
    ServiceException(const QString& message, const QString& reason, int status);

    QString message() const { return m_message; }
    QString reason() const { return m_reason; }
    /// The HTTP status; 0 when no answer came.
    int status() const { return m_status; }
    bool unauthorized() const { return m_status == 401; }

private:
    QString m_message;
    QString m_reason;
    int m_status;
};

/// The account side of the Velmora service: the signed-in profile and the ticket that links
/// GitHub to an account that is already signed in. Connect time-out 15 s, no send or receive
/// limit; any status outside 200 to 299 is a failure. A 401 to a request carrying a token is
/// also announced through SessionEvents; the restore at start-up meets one for a stale token,
/// so a handler signs out only a session whose profile is loaded.
class SessionClient {
public:
    static ServiceTimeouts defaultTimeouts();

    /// An empty base address means the built-in service address.
    explicit SessionClient(const QString& baseUrl = {}, ServiceTimeouts timeouts = defaultTimeouts());

    QString baseUrl() const { return m_transport.baseUrl(); }

    /// GET `account/profile` with the token; the profile is read from `data`.
    QCoro::Task<UserProfile> loadProfile(QString token) const;
    /// POST `auth/link-ticket` with the token; the ticket is `data.ticket`.
    QCoro::Task<QString> linkTicket(QString token) const;

    /// Where GitHub sends the browser back: the service's `auth/login`, which finishes the
    /// OAuth exchange and then calls the studio's loopback listener.
    QUrl loginRedirectUrl() const;
    /// The page that starts a Google sign-in for this state: `auth/google/start?state=...`.
    QUrl googleStartUrl(const QString& state) const;

private:
    ServiceTransport m_transport;
};

} // namespace Velmora
