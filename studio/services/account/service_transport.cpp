#include "services/account/service_transport.h"

#include "config/built_in_settings.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cstring>

namespace Velmora {

namespace {

QString formatDuration(std::chrono::milliseconds limit)
{
    if (limit.count() % 1000 == 0)
        return QStringLiteral("%1 s").arg(limit.count() / 1000);
    return QStringLiteral("%1 ms").arg(limit.count());
}

TransportFailure failureOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
        return TransportFailure::none;
    case QNetworkReply::ConnectionRefusedError:
        return TransportFailure::connectionRefused;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError: // closed before the answer; see RequestBody
        return TransportFailure::connectionClosed;
    case QNetworkReply::HostNotFoundError:
        return TransportFailure::hostNotFound;
    case QNetworkReply::OperationCanceledError:
        return TransportFailure::cancelled;
    case QNetworkReply::SslHandshakeFailedError:
        return TransportFailure::tls;
    default:
        return TransportFailure::network;
    }
}

/// Whether the exchange broke off before its end: the connection failed, closed or was cancelled.
/// Qt numbers these network-layer errors below the proxy errors; every error it derives from an
/// HTTP status lies above them, so no status ever counts as one.
bool brokeOff(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
}

/// The body of one request, readable once. When a connection closes before the answer starts,
/// Qt's HTTP layer rewinds the body and sends the request again on its own, so one call could
/// reach the service twice or more. A body that cannot be rewound makes it give up instead (with
/// ContentReSendError), and each attempt of a caller is exactly one request on the wire.
class RequestBody : public QIODevice {
public:
    explicit RequestBody(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    qint64 size() const override { return m_bytes.size(); }
    bool reset() override { return false; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, m_bytes.size() - m_read);
        std::memcpy(data, m_bytes.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

/// Times the phases of one reply from its progress signals and aborts it when a phase runs
/// over its limit. A child of the reply, so it goes with it.
class ReplyClock : public QObject {
public:
    ReplyClock(QNetworkReply* reply, const ServiceTimeouts& limits, bool hasBody)
        : QObject(reply)
        , m_reply(reply)
        , m_limits(limits)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &ReplyClock::expire);
        enter(Phase::connecting);
        connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] {
            if (m_phase == Phase::connecting)
                enter(Phase::connecting);
        });
        // The headers are out: the connection stands. Qt says so before the body has gone.
        connect(reply, &QNetworkReply::requestSent, this, [this, hasBody] {
            if (m_phase == Phase::connecting)
                enter(hasBody ? Phase::sending : Phase::receiving);
        });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
            if (sent <= 0 || m_phase == Phase::receiving)
                return;
            enter(total > 0 && sent >= total ? Phase::receiving : Phase::sending);
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { enter(Phase::receiving); });
        connect(reply, &QNetworkReply::downloadProgress, this, [this] { enter(Phase::receiving); });
        connect(reply, &QNetworkReply::finished, this, [this] { m_timer.stop(); });
    }

    TransportFailure failure() const { return m_failure; }
    const QString& message() const { return m_message; }

private:
    enum class Phase { connecting, sending, receiving };

    std::chrono::milliseconds limit() const
    {
        switch (m_phase) {
        case Phase::connecting:
            return m_limits.connect;
        case Phase::sending:
            return m_limits.send;
        case Phase::receiving:
            return m_limits.receive;
        }
        return {};
    }

    // Entering a phase, or making progress in it, starts its clock again.
    void enter(Phase phase)
    {
        m_phase = phase;
        if (limit().count() > 0)
            m_timer.start(limit());
        else
            m_timer.stop();
    }

    void expire()
    {
        switch (m_phase) {
        case Phase::connecting:
            m_failure = TransportFailure::connectTimeout;
            m_message = QStringLiteral("no connection within %1").arg(formatDuration(m_limits.connect));
            break;
        case Phase::sending:
            m_failure = TransportFailure::sendTimeout;
            m_message = QStringLiteral("sending stalled for %1").arg(formatDuration(m_limits.send));
            break;
        case Phase::receiving:
            m_failure = TransportFailure::receiveTimeout;
            m_message = QStringLiteral("no answer for %1").arg(formatDuration(m_limits.receive));
            break;
        }
        m_reply->abort();
    }

    QNetworkReply* m_reply;
    ServiceTimeouts m_limits;
    QTimer m_timer;
    Phase m_phase = Phase::connecting;
    TransportFailure m_failure = TransportFailure::none;
    QString m_message;
};

} // namespace

QString transportFailureName(TransportFailure failure)
{
    switch (failure) {
    case TransportFailure::none:
        return {};
    case TransportFailure::connectionRefused:
        return QStringLiteral("connection refused");
    case TransportFailure::connectionClosed:
        return QStringLiteral("connection closed");
    case TransportFailure::hostNotFound:
        return QStringLiteral("host not found");
    case TransportFailure::connectTimeout:
        return QStringLiteral("connection timeout");
    case TransportFailure::sendTimeout:
        return QStringLiteral("send timeout");
    case TransportFailure::receiveTimeout:
        return QStringLiteral("receive timeout");
    case TransportFailure::tls:
        return QStringLiteral("TLS failure");
    case TransportFailure::cancelled:
        return QStringLiteral("cancelled");
    case TransportFailure::network:
        return QStringLiteral("network error");
    }
    return {};
}

ServiceRequest ServiceRequest::get(QString path, QString token)
{
    ServiceRequest request;
    request.path = std::move(path);
    request.token = std::move(token);
    return request;
}

ServiceRequest ServiceRequest::post(QString path, const Json& body, QString token)
{
    ServiceRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.token = std::move(token);
    request.body = dumpJson(body);
    return request;
}

QString ServiceReply::failureReason() const
{
    return failureMessage.isEmpty() ? transportFailureName(failure) : failureMessage;
}

Json ServiceReply::envelope() const
{
    std::optional<Json> json = tryParseJson(body);
    if (!json || !json->is_object())
        return Json::object();
    return std::move(*json);
}

namespace Envelope {

bool isSuccess(const Json& envelope)
{
    return JsonRead::isTrue(envelope, "success");
}

std::optional<QString> message(const Json& envelope)
{
    return JsonRead::optionalText(envelope, "message");
}

const Json* data(const Json& envelope)
{
    const Json* value = JsonRead::find(envelope, "data");
    return value && value->is_object() ? value : nullptr;
}

} // namespace Envelope

SessionEvents& SessionEvents::instance()
{
    static SessionEvents events;
    return events;
}

void SessionEvents::announceRejected()
{
    SessionEvents* events = &instance();
    QMetaObject::invokeMethod(
        events, [events] { Q_EMIT events->sessionRejected(); }, Qt::QueuedConnection);
}

struct ServiceTransport::Impl {
    QString baseUrl;
    ServiceTimeouts timeouts;
    bool announcesRejectedSession = false;
    QPointer<QNetworkAccessManager> manager = new QNetworkAccessManager;
    QSet<QNetworkReply*> inFlight;

    ~Impl()
    {
        // The last request may end inside one of the manager's own signals.
        if (manager)
            manager->deleteLater();
    }

    static QCoro::Task<ServiceReply> send(std::shared_ptr<Impl> self, ServiceRequest request);
};

ServiceTransport::ServiceTransport(Options options)
    : d(std::make_shared<Impl>())
{
    d->baseUrl = BuiltInSettings::withTrailingSlash(
        options.baseUrl.isEmpty() ? BuiltInSettings::serviceUrl() : options.baseUrl);
    d->timeouts = options.timeouts;
    d->announcesRejectedSession = options.announcesRejectedSession;
    d->manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ServiceTransport::~ServiceTransport() = default;
ServiceTransport::ServiceTransport(ServiceTransport&&) noexcept = default;
ServiceTransport& ServiceTransport::operator=(ServiceTransport&&) noexcept = default;

QString ServiceTransport::baseUrl() const
{
    return d->baseUrl;
}

QUrl ServiceTransport::url(const QString& path) const
{
    return QUrl(BuiltInSettings::joinUrl(d->baseUrl, path));
}

const ServiceTimeouts& ServiceTransport::timeouts() const
{
    return d->timeouts;
}

QCoro::Task<ServiceReply> ServiceTransport::send(ServiceRequest request) const
{
    return Impl::send(d, std::move(request));
}

void ServiceTransport::cancelAll()
{
    const QSet<QNetworkReply*> replies = d->inFlight;
    for (QNetworkReply* reply : replies)
        reply->abort();
}

QCoro::Task<ServiceReply> ServiceTransport::Impl::send(std::shared_ptr<Impl> self, ServiceRequest request)
{
    QNetworkRequest http(QUrl(BuiltInSettings::joinUrl(self->baseUrl, request.path)));
    http.setRawHeader("Accept", "application/json");
    if (!request.body.isEmpty() || request.method != "GET")
        http.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    if (!request.token.isEmpty())
        http.setRawHeader("Authorization", "Bearer " + request.token.toUtf8());
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Without Qt's resending (see RequestBody), a kept-alive connection that the service closes
    // just as a request goes out would fail that request; a fresh connection each time cannot.
    http.setRawHeader("Connection", "close");

    auto* body = new RequestBody(request.body);
    QNetworkReply* reply = self->manager->sendCustomRequest(http, request.method, body);
    body->setParent(reply);
    auto* clock = new ReplyClock(reply, self->timeouts, !request.body.isEmpty());
    self->inFlight.insert(reply);

    co_await reply;

    self->inFlight.remove(reply);
    reply->deleteLater();

    ServiceReply result;
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (clock->failure() != TransportFailure::none) {
        result.failure = clock->failure();
        result.failureMessage = clock->message();
    } else if (status.isValid() && !brokeOff(error)) {
        // Any status is an answer; Qt's errors for 4xx and 5xx statuses only restate it.
        result.status = status.toInt();
        result.body = reply->readAll();
    } else {
        result.failure = failureOf(error);
        if (result.failure == TransportFailure::none)
            result.failure = TransportFailure::network;
        // Qt's words for a connection closed before the answer, however it noticed.
        result.failureMessage = result.failure == TransportFailure::connectionClosed
            ? QCoreApplication::translate("QHttp", "Connection closed")
            : reply->errorString();
    }

    if (result.status == 401 && !request.token.isEmpty() && self->announcesRejectedSession)
        SessionEvents::announceRejected();
    co_return result;
}

} // namespace Velmora
