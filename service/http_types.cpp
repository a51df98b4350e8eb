/*
 * Helpers behind the request and response structs. They cover case-insensitive header lookup,
 * bearer-token extraction and factory functions that set status, body and the matching
 * Content-Type and caching headers. A status table decides which codes count as known, and a path
 * cleaner prepares targets for log lines. Headers are kept as an ordered list of pairs, so
 * setHeader must remove earlier entries before appending to keep one value per name.
 */
#include "service/http_types.h"

#include <array>
#include <utility>

namespace Velmora::Service {

namespace {

// The count in the template must equal the number of entries listed; reasonPhrase scans the table
// linearly, so the order of entries does not matter.
constexpr std::array<std::pair<int, const char*>, 26> kReasons { {
    { 200, "OK" },
    { 201, "Created" },
    { 204, "No Content" },
    { 301, "Moved Permanently" },
    { 302, "Found" },
    { 303, "See Other" },
    { 307, "Temporary Redirect" },
    { 400, "Bad Request" },
    { 401, "Unauthorized" },
    { 403, "Forbidden" },
    { 404, "Not Found" },
    { 405, "Method Not Allowed" },
    { 408, "Request Timeout" },
    { 409, "Conflict" },
    { 410, "Gone" },
    { 411, "Length Required" },
    { 413, "Payload Too Large" },
    { 415, "Unsupported Media Type" },
    { 422, "Unprocessable Entity" },
    { 429, "Too Many Requests" },
    { 431, "Request Header Fields Too Large" },
    { 500, "Internal Server Error" },
    { 501, "Not Implemented" },
    { 502, "Bad Gateway" },
    { 503, "Service Unavailable" },
    { 504, "Gateway Timeout" },
} };

} // namespace

QByteArray HttpRequest::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        // A linear scan that returns the first match, so when a header is repeated the later
        // copies are never seen.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString HttpRequest::bearerToken() const
{
    const QByteArray value = header("authorization").trimmed();
    constexpr QByteArrayView scheme = "bearer";
    // The `<=` rejects a bare "Bearer" with nothing after it and keeps value.at(scheme.size())
    // below in range. Example: "Bearer abc" has size 10, which is more than 6; its prefix matches
    // case-insensitively and index 6 is a space, so the token is "abc".
    if (value.size() <= scheme.size()
        || QByteArrayView(value).first(scheme.size()).compare(scheme, Qt::CaseInsensitive) != 0)
        return {};
    const char separator = value.at(scheme.size());
    if (separator != ' ' && separator != '\t')
        return {};
    // Latin-1 maps each byte to one character, so no byte of the token is lost or rejected in the
    // conversion.
    return QString::fromLatin1(value.mid(scheme.size()).trimmed());
}

bool HttpRequest::fromLoopback() const
{
    return peerAddress.isLoopback();
}

HttpResponse HttpResponse::json(int status, const Json& body)
{
    HttpResponse response;
    response.status = status;
    response.body = dumpJson(body);
    // JSON, HTML and redirect answers all get Cache-Control no-store; plain text answers are the
    // only factory without it.
    response.headers
        = { { "Content-Type", "application/json; charset=utf-8" }, { "Cache-Control", "no-store" } };
    return response;
}

HttpResponse HttpResponse::success(const Json& data)
{
    return json(200, Json { { "success", true }, { "data", data } });
}

HttpResponse HttpResponse::failure(int status, const QString& message)
{
    return json(status, Json { { "success", false }, { "message", toStd(message) } });
}

HttpResponse HttpResponse::html(int status, const QString& page)
{
    HttpResponse response;
    response.status = status;
    response.body = page.toUtf8();
    response.headers = { { "Content-Type", "text/html; charset=utf-8" }, { "Cache-Control", "no-store" } };
    return response;
}

HttpResponse HttpResponse::text(int status, const QString& text)
{
    HttpResponse response;
    response.status = status;
    response.body = text.toUtf8();
    response.headers = { { "Content-Type", "text/plain; charset=utf-8" } };
    return response;
}

HttpResponse HttpResponse::redirect(int status, const QByteArray& location)
{
    HttpResponse response;
    response.status = status;
    response.headers
        = { { "Location", location }, { "Cache-Control", "no-store" }, { "Referrer-Policy", "no-referrer" } };
    return response;
}

HttpResponse HttpResponse::dropped(Drop how)
{
    HttpResponse response;
    // Status 0 marks an answer that is not to be written as HTTP; the drop field says how the
    // connection ends instead.
    response.status = 0;
    response.drop = how;
    return response;
}

void HttpResponse::setHeader(const QByteArray& name, const QByteArray& value)
{
    // Removes every entry with that name in any letter case, so setting "content-type" also
    // replaces an earlier "Content-Type".
    headers.removeIf(
        [&name](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({ name, value });
}

QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool isKnownStatus(int status)
{
    // Known means listed in kReasons; any other code, such as 418, has an empty phrase and counts
    // as unknown.
    return !reasonPhrase(status).isEmpty();
}

QByteArray reasonPhrase(int status)
{
    for (const auto& [code, reason] : kReasons) {
        if (code == status)
            return QByteArray(reason);
    }
    return {};
}

QString loggablePath(QByteArrayView target)
{
    const qsizetype queryStart = target.indexOf('?');
    const QByteArrayView path = queryStart < 0 ? target : target.first(queryStart);
    // Printable ASCII stays as sent; anything else (spaces, control bytes, UTF-8) is
    // percent-encoded, so a request can never forge or break a log line.
    QString text;
    // Only the first 200 bytes of the path are taken, but each escaped byte becomes three
    // characters, so the result can be longer than 200. Example: "/a b?x=1" gives "/a%20b".
    for (const char c : path.first(qMin<qsizetype>(path.size(), 200))) {
        const auto byte = uchar(c);
        if (byte > 0x20 && byte < 0x7f)
            text += QLatin1Char(c);
        else
            text
                += QLatin1Char('%') + QString::number(byte, 16).rightJustified(2, QLatin1Char('0')).toUpper();
    }
    if (path.size() > 200)
        text += QStringLiteral("...");
    // An empty or relative target still logs as a path that starts with "/".
    if (!text.startsWith(QLatin1Char('/')))
        text.prepend(QLatin1Char('/'));
    return text;
}

} // namespace Velmora::Service
