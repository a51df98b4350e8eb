/*
 * Turns transport replies into a profile or a link ticket, throwing ServiceException for anything
 * other than a 2xx answer whose envelope has `success` true and an object `data`. Both requests
 * pass through dataOf, which is the single check. The transport is built with announcing turned
 * on, so a 401 to a request that carried a token also posts SessionEvents. The URL helpers only
 * join paths onto the transport's base address.
 */
#include "services/account/session_client.h"

#include <QUrlQuery>

namespace Velmora {

namespace {

/// The `data` object of a successful answer; throws ServiceException for anything else.
Json dataOf(const ServiceReply& reply)
{
    // With no answer the status is 0, and the transport's reason (its own words or the failure's
    // short name) is both the reason and part of the message.
    if (!reply.answered()) {
        const QString reason = reply.failureReason();
        throw ServiceException(QStringLiteral("Could not reach Velmora (%1).").arg(reason), reason, 0);
    }
    const Json envelope = reply.envelope();
    // A 2xx answer whose envelope lacks `success` true or an object `data` still falls through to
    // the message path below.
    const bool statusOk = reply.status >= 200 && reply.status <= 299;
    if (statusOk && Envelope::isSuccess(envelope)) {
        if (const Json* data = Envelope::data(envelope))
            return *data;
    }
    QString message;
    // The envelope's own message wins even for a non-2xx status: a 404 carrying "Not found" throws
    // "Not found" with status 404, while a 404 with a non-JSON body throws "Velmora answered HTTP
    // 404.".
    if (const std::optional<QString> text = Envelope::message(envelope); text && !text->isEmpty())
        message = *text;
    else if (!statusOk)
        message = QStringLiteral("Velmora answered HTTP %1.").arg(reply.status);
    else
        message = QStringLiteral("Velmora returned no data.");
    throw ServiceException(message, message, reply.status);
}

} // namespace

ServiceException::ServiceException(const QString& message, const QString& reason, int status)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_reason(reason)
    , m_status(status)
{ }

ServiceTimeouts SessionClient::defaultTimeouts()
{
    // Send and receive stay zero, which means no limit.
    return { std::chrono::seconds(15), {}, {} };
}

SessionClient::SessionClient(const QString& baseUrl, ServiceTimeouts timeouts)
    : m_transport({ baseUrl, timeouts, true })
{ }

QCoro::Task<UserProfile> SessionClient::loadProfile(QString token) const
{
    const ServiceReply reply
        = co_await m_transport.send(ServiceRequest::get(QStringLiteral("account/profile"), token));
    co_return UserProfile::fromJson(dataOf(reply));
}

QCoro::Task<QString> SessionClient::linkTicket(QString token) const
{
    const ServiceReply reply = co_await m_transport.send(
        ServiceRequest::post(QStringLiteral("auth/link-ticket"), Json::object(), token));
    // dataOf has already passed, so the status attached here is always a 2xx one.
    const QString ticket = JsonRead::text(dataOf(reply), "ticket");
    if (ticket.isEmpty()) {
        const QString message = QStringLiteral("Velmora returned no link ticket.");
        throw ServiceException(message, message, reply.status);
    }
    co_return ticket;
}

QUrl SessionClient::loginRedirectUrl() const
{
    return m_transport.url(QStringLiteral("auth/login"));
}

QUrl SessionClient::googleStartUrl(const QString& state) const
{
    QUrl url = m_transport.url(QStringLiteral("auth/google/start"));
    // The whole state is percent-encoded, so an "&" or "=" inside it cannot split the query.
    url.setQuery(QStringLiteral("state=") + QString::fromLatin1(QUrl::toPercentEncoding(state)));
    return url;
}

} // namespace Velmora
