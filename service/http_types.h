#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrlQuery>

namespace Velmora::Service {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

/// One request as a handler sees it. It is copied out of the HTTP server's own request object,
/// so a handler may keep it across waits while the connection lives on or goes away.
struct HttpRequest {
    QByteArray method; // "GET", "POST", ...; "UNKNOWN" for methods the server does not parse
    QString path; // decoded, without the leading "/"
    QString logPath; // percent-encoded, with the leading "/", never the query: safe to log
    QUrlQuery query;
    HeaderList headers;
    QByteArray body;
    QHostAddress peerAddress;
    quint16 peerPort = 0;
    quint16 localPort = 0;
    QMap<QString, QString> params; // path segments captured by the route pattern

    /// The first header of that name (case-insensitive), or an empty value.
    QByteArray header(QByteArrayView name) const;
    /// The token of an "Authorization: Bearer <token>" header, or empty.
    QString bearerToken() const;
    /// true when the request came over the machine's loopback interface.
    bool fromLoopback() const;
};

/// One answer. A dropped answer closes the connection without a word (a reset, or a plain close).
struct HttpResponse {
    enum class Drop { None, Close, Reset };

    int status = 200;
    HeaderList headers;
    QByteArray body;
    Drop drop = Drop::None;

    /// A JSON body of any shape.
    static HttpResponse json(int status, const Json& body);
    /// {"success": true, "data": data}
    static HttpResponse success(const Json& data);
    /// {"success": false, "message": message}
    static HttpResponse failure(int status, const QString& message);
    static HttpResponse html(int status, const QString& page);
    static HttpResponse text(int status, const QString& text);
    static HttpResponse redirect(int status, const QByteArray& location);
    static HttpResponse dropped(Drop how);

    /// Replaces every header of that name.
    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(QByteArrayView name) const;
};

/// true for the statuses the service can write (the ones with a standard reason phrase).
bool isKnownStatus(int status);
/// "Payload Too Large" for 413 and so on; empty for an unknown status.
QByteArray reasonPhrase(int status);

/// Path and query of a request target, percent-encoded, query left out, at most 200 characters:
/// what the request log shows.
QString loggablePath(QByteArrayView target);

} // namespace Velmora::Service
