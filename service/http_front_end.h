#pragma once

#include "service/connection_guard.h"
#include "service/router.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

class QHttpServerResponder;
class QTcpSocket;

namespace Velmora::Service {

/// The HTTP side of the service, on Qt HttpServer: takes each request off the wire, hands a copy
/// to its route's handler, and writes the answer when the handler is done, however long it
/// takes; other requests are served meanwhile. Every connection has a ConnectionGuard in front
/// of the HTTP parser. One log line per request: method, path (never the query), status, time.
class HttpFrontEnd : public QAbstractHttpServer {
    Q_OBJECT
public:
    using LogSink = std::function<void(const QString& line)>;

    HttpFrontEnd(const HttpLimits& limits, LogSink log, QObject* parent = nullptr);
    ~HttpFrontEnd() override;

    Router& router() { return m_router; }

    /// Starts listening; gives the port, or 0 with errorString() telling why.
    quint16 start(const QHostAddress& address, quint16 port);
    QString errorString() const { return m_error; }

    int inFlight() const { return m_inFlight; }
    bool isStopping() const { return m_stopping; }

    /// Takes no more connections or requests (a request that still comes gets 503), lets the
    /// answers in flight finish within `grace`, closes every connection and emits stopped().
    void stop(std::chrono::milliseconds grace);

Q_SIGNALS:
    /// The service began to stop; waits should end early.
    void stopping();
    void stopped();

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    QCoro::Task<> serve(HttpRequest request, QHttpServerResponder responder, QPointer<QTcpSocket> socket,
        QPointer<ConnectionGuard> guard, QElapsedTimer clock);
    QCoro::Task<HttpResponse> dispatch(HttpRequest request);
    void write(QHttpServerResponder& responder, const HttpResponse& response);
    void log(const QByteArray& method, const QString& path, const QString& outcome, qint64 elapsedMs);
    void closeConnections();
    void checkClosed();

    Router m_router;
    HttpLimits m_limits;
    LogSink m_log;
    GuardedTcpServer* m_listener = nullptr;
    QString m_error;
    int m_inFlight = 0;
    bool m_stopping = false;
    bool m_closing = false;
    bool m_stoppedSent = false;
    QTimer m_grace;
    QTimer m_closeDeadline;
    QList<QPointer<QTcpSocket>> m_closingSockets;
};

} // namespace Velmora::Service
