#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QList>
#include <QQueue>
#include <QString>

#include <chrono>

namespace Velmora::Test {

/// One answer of a ScriptedHttpServer, in the order the requests come.
struct ScriptedAnswer {
    enum class Kind {
        respond, // status and body, after `delay`
        drop, // close the connection in the middle of the answer
        close, // close the connection before any byte of the answer
        hang, // never answer; the connection stays open
    };
    Kind kind = Kind::respond;
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    std::chrono::milliseconds delay { 0 };

    static ScriptedAnswer reply(int status, QByteArray body, QByteArray contentType = "application/json");
    static ScriptedAnswer dropConnection();
    static ScriptedAnswer closeBeforeAnswer();
    static ScriptedAnswer hangUp();
};

/// A request as the server saw it.
struct RecordedRequest {
    QByteArray method;
    QString path; // without the query
    QString query; // encoded, without "?"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    /// The first header of that name (any case); empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

/// A real HTTP server on 127.0.0.1 (a free port) that plays a script: each request takes the
/// next answer; with the script used up it answers 404 with a failure envelope. It records
/// every request. Stands in for the hosted Velmora service and other peers in tests.
class ScriptedHttpServer : public QAbstractHttpServer {
public:
    explicit ScriptedHttpServer(QObject* parent = nullptr);

    quint16 port() const { return m_port; }
    /// "http://127.0.0.1:<port>/"
    QString baseUrl() const;

    void enqueue(ScriptedAnswer answer);
    void enqueue(const QList<ScriptedAnswer>& answers);
    qsizetype unanswered() const { return m_script.size(); }
    const QList<RecordedRequest>& requests() const { return m_requests; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    QQueue<ScriptedAnswer> m_script;
    QList<RecordedRequest> m_requests;
    quint16 m_port = 0;
};

} // namespace Velmora::Test
