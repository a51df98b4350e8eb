#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class QTcpSocket;

namespace Velmora::Service {

/// What one connection may send.
struct HttpLimits {
    qint64 maxBodyBytes = 16 * 1024 * 1024;
    qint64 maxHeadBytes = 64 * 1024; // request line and header fields together
    std::chrono::milliseconds idleTimeout { 60'000 }; // an idle connection, or a request that stalls
};

/// The framing facts of one request head (request line and header fields).
struct RequestHead {
    QByteArray method;
    QByteArray target;
    bool requestLineValid = false;
    std::optional<qint64> contentLength; // none: no Content-Length header
    bool lengthInvalid = false; // not a number, or several different values
    bool lengthTooLarge = false; // a number too large to hold
    bool hasTransferEncoding = false; // chunked or any other coding
};

/// Parses a complete request head, up to and including its blank line.
RequestHead parseRequestHead(QByteArrayView head);

/// Watches the bytes of one connection before the HTTP server parses them, because the server
/// itself holds any head and any body in memory, however large. The guard follows the request
/// framing (heads and Content-Length bodies), and refuses a head larger than the limit (431), a
/// body larger than the limit (413, before the body is read), a chunked body (411) and a broken
/// Content-Length (400): it answers itself, stops the HTTP server from reading further, drains
/// what the client still sends and closes. It also closes connections that sit idle.
///
/// The guard sees each read before the HTTP server does (its slot is connected first) and
/// learns what the server left unread after each read (a second slot, connected after the
/// server's), so it counts every byte exactly once.
class ConnectionGuard : public QObject {
    Q_OBJECT
public:
    /// Called for each request the guard answers itself: method, log path, status.
    using RejectLog = std::function<void(const QByteArray& method, const QString& path, int status)>;

    ConnectionGuard(QTcpSocket* socket, const HttpLimits& limits, RejectLog log);

    /// Connects the slot that runs after the HTTP server's own; called once the server has
    /// taken the connection.
    void followHttpServer();

    /// The service tracks answers in flight so an idle timeout never cuts one off.
    void requestStarted();
    void requestFinished();
    bool busy() const { return m_inFlight > 0; }

    QTcpSocket* socket() const { return m_socket; }
    /// The guard of a connection, or none.
    static ConnectionGuard* of(QTcpSocket* socket);

private:
    enum class Phase { Head, Body, Rejected };

    void beforeServer();
    void afterServer();
    void feed(QByteArrayView fresh);
    void checkHead(const QByteArray& head);
    void reject(int status, const QString& message);
    void drain();
    void shutdownWriting();
    void idleTimedOut();

    QTcpSocket* m_socket;
    HttpLimits m_limits;
    RejectLog m_log;
    Phase m_phase = Phase::Head;
    QByteArray m_head;
    QByteArray m_method;
    QByteArray m_target;
    qint64 m_bodyLeft = 0;
    qint64 m_unreadAfterServer = 0;
    qint64 m_drained = 0;
    int m_inFlight = 0;
    bool m_following = false;
    bool m_writingShut = false;
    QTimer m_idle;
    QTimer m_linger;
};

/// The TCP listener the HTTP server is bound to: it puts a ConnectionGuard on every connection.
class GuardedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    GuardedTcpServer(const HttpLimits& limits, ConnectionGuard::RejectLog log, QObject* parent = nullptr);

    /// Call after the HTTP server was bound to this listener.
    void followHttpServer();
    /// The guards of the open connections.
    QList<ConnectionGuard*> connections() const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void attachFresh();

    HttpLimits m_limits;
    ConnectionGuard::RejectLog m_log;
    QList<QPointer<ConnectionGuard>> m_fresh;
    QList<QPointer<ConnectionGuard>> m_all;
};

} // namespace Velmora::Service
