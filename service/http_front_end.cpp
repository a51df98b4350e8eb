/*
 * Runs the HTTP side of the service on a GuardedTcpServer listener. handleRequest copies each Qt
 * request into an HttpRequest and starts serve as a detached coroutine; serve awaits dispatch to
 * the router and then writes, drops or logs the answer. The count of requests in flight is kept
 * both here and in the connection's guard. stop relies on it: listeners close, idle connections
 * close, and once nothing is in flight or the grace time ends, closeConnections closes the rest.
 * stopped is emitted when every socket is gone or the close deadline has aborted them.
 */
#include "service/http_front_end.h"

#include "core/detach.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>

#include <exception>
#include <sys/socket.h>

using namespace std::chrono_literals;

namespace Velmora::Service {

namespace {

/// Open connections get this long to take their last bytes once the service stops.
constexpr auto kCloseTime = 2s;

// Methods outside this list are named UNKNOWN.
QByteArray methodName(QHttpServerRequest::Method method)
{
    using Method = QHttpServerRequest::Method;
    switch (method) {
    case Method::Get:
        return "GET";
    case Method::Put:
        return "PUT";
    case Method::Delete:
        return "DELETE";
    case Method::Post:
        return "POST";
    case Method::Head:
        return "HEAD";
    case Method::Options:
        return "OPTIONS";
    case Method::Patch:
        return "PATCH";
    case Method::Connect:
        return "CONNECT";
    case Method::Trace:
        return "TRACE";
    default:
        return "UNKNOWN";
    }
}

/// Ends the connection with a reset instead of an orderly close.
void resetConnection(QTcpSocket* socket)
{
    // SO_LINGER on with a zero timeout makes the close send a reset; a socket without a descriptor
    // is just aborted.
    if (const qintptr descriptor = socket->socketDescriptor(); descriptor >= 0) {
        const linger immediate { 1, 0 };
        ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &immediate, sizeof immediate);
    }
    socket->abort();
}

} // namespace

HttpFrontEnd::HttpFrontEnd(const HttpLimits& limits, LogSink log, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_limits(limits)
    , m_log(std::move(log))
{
    m_grace.setSingleShot(true);
    connect(&m_grace, &QTimer::timeout, this, &HttpFrontEnd::closeConnections);
    m_closeDeadline.setSingleShot(true);
    m_closeDeadline.setInterval(kCloseTime);
    // When the close deadline passes, sockets still open are aborted and checkClosed can then emit
    // stopped.
    connect(&m_closeDeadline, &QTimer::timeout, this, [this] {
        for (const auto& socket : std::as_const(m_closingSockets)) {
            if (socket)
                socket->abort();
        }
        checkClosed();
    });
}

HttpFrontEnd::~HttpFrontEnd() = default;

quint16 HttpFrontEnd::start(const QHostAddress& address, quint16 port)
{
    // Refusals made by guards go to the same log, with an elapsed time of 0.
    auto* listener = new GuardedTcpServer(
        m_limits,
        [this](const QByteArray& method, const QString& path, int status) {
            log(method, path, QString::number(status), 0);
        },
        this);
    // On a failed listen the error text is kept in m_error and 0 is returned as the port.
    if (!listener->listen(address, port)) {
        m_error = listener->errorString();
        delete listener;
        return 0;
    }
    // bind comes before listener->followHttpServer, as that method requires. serverPort gives the
    // real port even when port 0 asked for any free one.
    bind(listener);
    listener->followHttpServer();
    m_listener = listener;
    return listener->serverPort();
}

bool HttpFrontEnd::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    QElapsedTimer clock;
    clock.start();
    HttpRequest copy;
    copy.method = methodName(request.method());
    const QUrl url = request.url();
    // The decoded path loses its leading slash for routing, while the log path is built from the
    // still-encoded form.
    copy.path = url.path(QUrl::FullyDecoded);
    if (copy.path.startsWith(QLatin1Char('/')))
        copy.path.remove(0, 1);
    copy.logPath = loggablePath(url.path(QUrl::FullyEncoded).toLatin1());
    copy.query = request.query();
    copy.headers = request.headers();
    copy.body = request.body();
    copy.peerAddress = socket->peerAddress();
    copy.peerPort = socket->peerPort();
    copy.localPort = socket->localPort();
    // An invalid URL is marked with the method INVALID, which dispatch answers with a 400.
    if (!url.isValid())
        copy.method = "INVALID";

    // requestStarted holds the guard's idle timer until serve calls requestFinished.
    ConnectionGuard* guard = ConnectionGuard::of(socket);
    if (guard)
        guard->requestStarted();
    ++m_inFlight;
    // serve() answers every failure of a handler itself; what escapes it still reaches the log.
    QPointer<HttpFrontEnd> self(this);
    detach(serve(std::move(copy), makeResponder(request, socket), QPointer<QTcpSocket>(socket),
               QPointer<ConnectionGuard>(guard), clock),
        [self](const QString& failure) {
            if (self && self->m_log)
                self->m_log(QStringLiteral("error while answering: ") + failure);
        });
    // Every request is reported as handled, whatever dispatch later finds for it.
    return true;
}

void HttpFrontEnd::missingHandler(const QHttpServerRequest&, QTcpSocket*)
{
    // Never called: every request is handled (unknown paths get a 404 of their own).
}

QCoro::Task<HttpResponse> HttpFrontEnd::dispatch(HttpRequest request)
{
    // Checked in order: shutting down (503), invalid address (400), then no route (404 or 405).
    if (m_stopping)
        co_return HttpResponse::failure(503, QStringLiteral("The Velmora service is shutting down."));
    if (request.method == "INVALID")
        co_return HttpResponse::failure(400, QStringLiteral("The request's address is not valid."));
    Router::Match match = m_router.match(request.method, request.path);
    if (!match.handler) {
        // A path that exists for other methods gets a 405 with an Allow header listing them, such
        // as "GET, POST".
        if (match.allowedMethods.isEmpty())
            co_return HttpResponse::failure(
                404, QStringLiteral("There is nothing at %1.").arg(request.logPath));
        HttpResponse response = HttpResponse::failure(405,
            QStringLiteral("%1 takes %2 requests only.")
                .arg(request.logPath, QString::fromLatin1(match.allowedMethods.join(", "))));
        response.setHeader("Allow", match.allowedMethods.join(", "));
        co_return response;
    }
    // The route's captured parameters, such as "target", reach the handler through params.
    request.params = std::move(match.params);
    co_return co_await (*match.handler)(std::move(request));
}

QCoro::Task<> HttpFrontEnd::serve(HttpRequest request, QHttpServerResponder responder,
    QPointer<QTcpSocket> socket, QPointer<ConnectionGuard> guard, QElapsedTimer clock)
{
    const QByteArray method = request.method;
    const QString path = request.logPath;
    // Read here, before the request is moved into dispatch.
    const bool clientCloses = request.header("connection").toLower().contains("close");
    QPointer<HttpFrontEnd> self(this);
    HttpResponse response;
    std::optional<QString> failure;
    try {
        response = co_await dispatch(std::move(request));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        response = HttpResponse::failure(
            500, QStringLiteral("The Velmora service could not answer this request."));
    }
    // A front end deleted while the handler ran took its connections with it.
    if (!self)
        co_return;
    if (failure && m_log)
        m_log(QStringLiteral("error in %1 %2: %3").arg(QString::fromLatin1(method), path, *failure));

    // The in-flight counts drop only after the self check, since a deleted front end has none left
    // to keep.
    --m_inFlight;
    if (guard)
        guard->requestFinished();
    // The client has gone, so nothing is written; the log shows the status that would have been
    // sent.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        log(method, path, QStringLiteral("%1 (the client left)").arg(response.status), clock.elapsed());
    } else if (response.drop != HttpResponse::Drop::None) {
        // A Reset drop sends a TCP reset through resetConnection; any other drop simply aborts.
        if (response.drop == HttpResponse::Drop::Reset)
            resetConnection(socket);
        else
            socket->abort();
        log(method, path, QStringLiteral("dropped"), clock.elapsed());
    } else {
        // During shutdown every answer asks the client to close, and the socket is closed after
        // the write.
        const bool close = m_stopping || clientCloses;
        if (close)
            response.setHeader("Connection", "close");
        write(responder, response);
        log(method, path, QString::number(response.status), clock.elapsed());
        if (close)
            socket->disconnectFromHost();
    }
    // When the last request in flight ends during shutdown, connections close at once instead of
    // waiting out the grace timer.
    if (m_stopping && m_inFlight == 0)
        closeConnections();
}

void HttpFrontEnd::write(QHttpServerResponder& responder, const HttpResponse& response)
{
    // Statuses that isKnownStatus does not accept go out as 500.
    const int status = isKnownStatus(response.status) ? response.status : 500;
    responder.writeStatusLine(QHttpServerResponder::StatusCode(status));
    for (const auto& [name, value] : response.headers)
        responder.writeHeader(name, value);
    // Content-Length is always written from the body's size, after the response's own headers.
    responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
    responder.writeBody(response.body);
}

void HttpFrontEnd::log(
    const QByteArray& method, const QString& path, const QString& outcome, qint64 elapsedMs)
{
    if (!m_log)
        return;
    m_log(QStringLiteral("%1 %2 %3 %4ms")
              .arg(QString::fromLatin1(method), path, outcome, QString::number(elapsedMs)));
}

void HttpFrontEnd::stop(std::chrono::milliseconds grace)
{
    // A second stop is ignored.
    if (m_stopping)
        return;
    m_stopping = true;
    for (QTcpServer* server : servers())
        server->close();
    Q_EMIT stopping();
    if (m_listener) {
        for (ConnectionGuard* guard : m_listener->connections()) {
            // Idle connections close at once; busy ones keep going until their answer is written
            // or the grace time ends.
            if (!guard->busy())
                guard->socket()->disconnectFromHost();
        }
    }
    if (m_inFlight == 0)
        closeConnections();
    else
        m_grace.start(grace);
}

void HttpFrontEnd::closeConnections()
{
    // Runs once, whether from the grace timer, from serve or from stop.
    if (m_closing)
        return;
    m_closing = true;
    m_grace.stop();
    if (m_listener) {
        for (ConnectionGuard* guard : m_listener->connections()) {
            QTcpSocket* socket = guard->socket();
            if (socket->state() == QAbstractSocket::UnconnectedState)
                continue;
            m_closingSockets.append(socket);
            // Queued, so checkClosed runs from the event loop after the disconnect has been
            // handled.
            connect(socket, &QAbstractSocket::disconnected, this, &HttpFrontEnd::checkClosed,
                Qt::QueuedConnection);
            socket->disconnectFromHost();
        }
    }
    m_closeDeadline.start();
    // Emitted from the event loop, after the last writes had their turn.
    QTimer::singleShot(0, this, &HttpFrontEnd::checkClosed);
}

void HttpFrontEnd::checkClosed()
{
    if (m_stoppedSent)
        return;
    // stopped waits until every tracked socket is unconnected or deleted, and it is emitted only
    // once.
    for (const auto& socket : std::as_const(m_closingSockets)) {
        if (socket && socket->state() != QAbstractSocket::UnconnectedState)
            return;
    }
    m_stoppedSent = true;
    m_closeDeadline.stop();
    Q_EMIT stopped();
}

} // namespace Velmora::Service
