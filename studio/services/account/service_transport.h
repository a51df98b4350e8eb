#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace Velmora {

/// The limits of one client's requests. Each phase is timed on its own: connecting (until the
/// first byte of the request leaves), sending (between two pieces of the request going out) and
/// receiving (from the request being sent until the answer starts, then between two pieces of
/// the answer). Zero means no limit.
struct ServiceTimeouts {
    std::chrono::milliseconds connect { 0 };
    std::chrono::milliseconds send { 0 };
    std::chrono::milliseconds receive { 0 };
};

/// Why a request got no answer.
enum class TransportFailure {
    none,
    connectionRefused,
    connectionClosed,
    hostNotFound,
    connectTimeout,
    sendTimeout,
    receiveTimeout,
    tls,
    cancelled,
    network,
};

/// The short name of a failure kind, for messages when the failure has no text of its own.
QString transportFailureName(TransportFailure failure);

/// One request to the Velmora service. The path is relative to the service's base address and
/// has no leading "/" (`account/profile`, `v1/ai/page-code`).
struct ServiceRequest {
    QByteArray method = "GET";
    QString path;
    QString token; // sent as "Authorization: Bearer <token>"; no header when empty
    QByteArray body;
    QByteArray contentType = "application/json";

    static ServiceRequest get(QString path, QString token = {});
    static ServiceRequest post(QString path, const Json& body, QString token = {});
};

/// What came back: an answer with any HTTP status, or a transport failure without one.
struct ServiceReply {
    int status = 0; // 0 when no answer came
    QByteArray body;
    TransportFailure failure = TransportFailure::none;
    QString failureMessage; // the transport's own words, when it had any

    bool answered() const { return failure == TransportFailure::none; }
    bool cancelled() const { return failure == TransportFailure::cancelled; }
    /// The failure's message, or the short name of its kind when it has none.
    QString failureReason() const;

    /// The answer's body as a JSON object; an empty object when it is not one.
    Json envelope() const;
};

/// The envelope every answer of the service is wrapped in: `success`, a payload (`data` for
/// the account and AI answers) and a human-readable `message` on failure.
namespace Envelope {
/// true only when `success` is the boolean true.
bool isSuccess(const Json& envelope);
/// `message` when it is text.
std::optional<QString> message(const Json& envelope);
/// `data` when it is an object.
const Json* data(const Json& envelope);
} // namespace Envelope

/// Announces that the Velmora service no longer accepts the session token: a 401 answer to a
/// request that carried it, from a client that reports such answers. The controller layer
/// signs out and shows "/login". The signal is posted through the event loop, so it never
/// fires inside the flow whose request was refused.
class SessionEvents : public QObject {
    Q_OBJECT
public:
    static SessionEvents& instance();
    /// Posts sessionRejected.
    static void announceRejected();

Q_SIGNALS:
    void sessionRejected();
};

/// The HTTP side of a Velmora service client (session, AI, deploy): the base address, the
/// bearer token, JSON bodies and the client's time-outs. Every HTTP status is handed back as
/// an answer; only the absence of an answer is a failure. Each send is exactly one request on
/// the wire, on a connection of its own: nothing is sent again behind the caller's back, so a
/// client's retries are all there is. One network access manager per transport, on the UI
/// thread.
///
/// Requests in flight keep the transport's innards alive, so dropping the transport never
/// cuts a request short; `cancelAll` does.
class ServiceTransport {
public:
    struct Options {
        QString baseUrl; // empty: the built-in service address
        ServiceTimeouts timeouts;
        /// Announce 401 answers to token-carrying requests through SessionEvents.
        bool announcesRejectedSession = false;
    };

    explicit ServiceTransport(Options options);
    ~ServiceTransport();
    ServiceTransport(ServiceTransport&&) noexcept;
    ServiceTransport& operator=(ServiceTransport&&) noexcept;

    /// The base address, ending in exactly one "/".
    QString baseUrl() const;
    /// The base address joined with a relative path.
    QUrl url(const QString& path) const;
    const ServiceTimeouts& timeouts() const;

    QCoro::Task<ServiceReply> send(ServiceRequest request) const;
    /// Ends every request in flight; each reports a cancelled failure.
    void cancelAll();

private:
    struct Impl;
    std::shared_ptr<Impl> d;
};

} // namespace Velmora
