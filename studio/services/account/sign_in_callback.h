#pragma once

#include <QAbstractHttpServer>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>

class QTcpServer;

namespace Velmora::Internal {

/// The loopback listener that the browser is sent back to at the end of a sign-in. It listens
/// on 127.0.0.1 only, takes the first request whatever its path, answers the browser with a
/// small page and reports what the request's query held. Later requests are dropped.
class SignInCallbackListener : public QAbstractHttpServer {
    Q_OBJECT
public:
    enum class Outcome { waiting, called, timedOut, cancelled };

    explicit SignInCallbackListener(QString expectedState, QObject* parent = nullptr);
    ~SignInCallbackListener() override;

    /// Starts listening on 127.0.0.1 at `port` (0: any free port). On failure `error` holds
    /// the system's reason.
    bool open(quint16 port, QString* error);
    quint16 port() const;

    /// Waits at most `limit` for the callback; `finished` follows the callback, the time-out
    /// or cancel.
    void startWaiting(std::chrono::milliseconds limit);
    /// Ends the wait; the port is free when this returns.
    void cancel();
    /// Stops listening and drops every open connection at once.
    void close();

    Outcome outcome() const { return m_outcome; }
    /// The callback's token when its state matched the expected one; else empty.
    const QString& token() const { return m_token; }
    /// The callback carried a token for another sign-in's state.
    bool stateMismatch() const { return m_stateMismatch; }
    /// The callback's `error` value.
    const QString& error() const { return m_error; }

    /// The page the browser is shown after the callback.
    static QByteArray page(bool signedIn);

Q_SIGNALS:
    /// Posted once, through the event loop, when the wait has ended.
    void finished();

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void end(Outcome outcome);

    QString m_expectedState;
    QPointer<QTcpServer> m_server;
    QTimer m_timer;
    Outcome m_outcome = Outcome::waiting;
    QString m_token;
    bool m_stateMismatch = false;
    QString m_error;
};

} // namespace Velmora::Internal
