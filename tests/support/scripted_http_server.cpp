#include "scripted_http_server.h"

#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace Velmora::Test {

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

QByteArray responseBytes(const ScriptedAnswer& answer)
{
    return "HTTP/1.1 " + QByteArray::number(answer.status)
        + " Scripted\r\nContent-Type: " + answer.contentType
        + "\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body;
}

} // namespace

ScriptedAnswer ScriptedAnswer::reply(int status, QByteArray body, QByteArray contentType)
{
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.contentType = std::move(contentType);
    return answer;
}

ScriptedAnswer ScriptedAnswer::dropConnection()
{
    ScriptedAnswer answer;
    answer.kind = Kind::drop;
    return answer;
}

ScriptedAnswer ScriptedAnswer::closeBeforeAnswer()
{
    ScriptedAnswer answer;
    answer.kind = Kind::close;
    return answer;
}

ScriptedAnswer ScriptedAnswer::hangUp()
{
    ScriptedAnswer answer;
    answer.kind = Kind::hang;
    return answer;
}

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

ScriptedHttpServer::ScriptedHttpServer(QObject* parent)
    : QAbstractHttpServer(parent)
{
    m_port = listen(QHostAddress::LocalHost, 0);
}

QString ScriptedHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

void ScriptedHttpServer::enqueue(ScriptedAnswer answer)
{
    m_script.enqueue(std::move(answer));
}

void ScriptedHttpServer::enqueue(const QList<ScriptedAnswer>& answers)
{
    for (const ScriptedAnswer& answer : answers)
        m_script.enqueue(answer);
}

bool ScriptedHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    recorded.path = request.url().path();
    recorded.query = request.url().query(QUrl::FullyEncoded);
    recorded.headers = request.headers();
    recorded.body = request.body();
    m_requests.append(std::move(recorded));

    const ScriptedAnswer answer = m_script.isEmpty()
        ? ScriptedAnswer::reply(404, R"({"success":false,"message":"No scripted answer."})")
        : m_script.dequeue();
    switch (answer.kind) {
    case ScriptedAnswer::Kind::drop:
        socket->write(
            "HTTP/1.1 200 Scripted\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{");
        socket->disconnectFromHost();
        break;
    case ScriptedAnswer::Kind::close:
        socket->disconnectFromHost();
        break;
    case ScriptedAnswer::Kind::hang:
        break;
    case ScriptedAnswer::Kind::respond:
        if (answer.delay.count() > 0) {
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(answer.delay, socket, [guard, bytes = responseBytes(answer)] {
                if (guard)
                    guard->write(bytes);
            });
        } else {
            socket->write(responseBytes(answer));
        }
        break;
    }
    return true;
}

void ScriptedHttpServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    socket->abort();
}

} // namespace Velmora::Test
