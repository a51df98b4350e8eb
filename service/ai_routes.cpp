/*
 * Serves POST requests on "v1/ai/<target>". Each request gets a fresh id and passes four checks in
 * order: the target name, the session, decoding of the body, and validation of the body. It is
 * then handed to the backend as an AiRequest. toResponse turns the backend's AiReply into an HTTP
 * response, and every answer built here that is not a dropped connection carries the id in an
 * X-Request-Id header. A thrown AiBackendError becomes a 500 carrying the error's text.
 */
#include "service/ai_routes.h"

#include "core/secure_random.h"
#include "service/account_service.h"
#include "service/ai_requests.h"

#include <variant>

namespace Velmora::Service {

namespace {

// The four token counts of a reply, under the JSON names the envelope uses.
Json usageJson(const AiUsage& usage)
{
    return Json { { "promptTokens", usage.promptTokens }, { "completionTokens", usage.completionTokens },
        { "cacheReadTokens", usage.cacheReadTokens }, { "cacheWriteTokens", usage.cacheWriteTokens } };
}

// A refusal envelope with success false, the message and the request id, with the same id repeated
// in the X-Request-Id header.
HttpResponse failure(int status, const QString& message, const QString& requestId)
{
    HttpResponse response = HttpResponse::json(status,
        Json { { "success", false }, { "message", toStd(message) }, { "requestId", toStd(requestId) } });
    response.setHeader("X-Request-Id", requestId.toLatin1());
    return response;
}

} // namespace

AiRoutes::AiRoutes(AccountService& accounts, std::unique_ptr<AiBackend> backend)
    : m_accounts(accounts)
    , m_backend(std::move(backend))
{ }

void AiRoutes::addRoutes(Router& router)
{
    // The lambda captures this, so this AiRoutes must outlive the router's use of the route.
    router.add("POST", QStringLiteral("v1/ai/<target>"),
        [this](HttpRequest request) { return answer(std::move(request)); });
}

// Picks one form by precedence: a drop wins over everything, then a raw body passed through with
// its own content type, then a ready-made envelope, then a success envelope built from data, else
// a failure envelope.
HttpResponse AiRoutes::toResponse(const AiReply& reply, const QString& requestId)
{
    HttpResponse response;
    if (reply.drop != HttpResponse::Drop::None) {
        response = HttpResponse::dropped(reply.drop);
    } else if (reply.rawBody) {
        response.status = reply.status;
        response.body = *reply.rawBody;
        // All headers are replaced by the content type alone; X-Request-Id is added at the end.
        response.headers = { { "Content-Type", reply.rawContentType } };
    } else if (reply.envelope) {
        response = HttpResponse::json(reply.status, *reply.envelope);
    } else if (reply.status == 200 && reply.data) {
        Json envelope { { "success", true }, { "data", *reply.data } };
        if (!reply.message.isEmpty())
            envelope["message"] = toStd(reply.message);
        envelope["requestId"] = toStd(requestId);
        envelope["model"] = toStd(reply.model);
        if (reply.promptVersion)
            envelope["promptVersion"] = *reply.promptVersion;
        // A reply without usage still reports usage, holding the counts of a default AiUsage.
        envelope["usage"] = usageJson(reply.usage.value_or(AiUsage {}));
        response = HttpResponse::json(200, envelope);
    } else {
        Json envelope { { "success", false } };
        if (!reply.message.isEmpty())
            envelope["message"] = toStd(reply.message);
        envelope["requestId"] = toStd(requestId);
        // A failure reply claiming status 200 is sent as 500, so success false never goes out with
        // a success status; other statuses are kept.
        response = HttpResponse::json(reply.status == 200 ? 500 : reply.status, envelope);
    }
    // A dropped response sends no answer, so it gets no header.
    if (response.drop == HttpResponse::Drop::None)
        response.setHeader("X-Request-Id", requestId.toLatin1());
    return response;
}

QCoro::Task<HttpResponse> AiRoutes::answer(HttpRequest request)
{
    // The id is made before any check so that every refusal below can report it.
    const QString requestId = QStringLiteral("req_") + SecureRandom::hex(8);
    const QString target = request.params.value(QStringLiteral("target"));
    // An unknown target gets a 404, and only the first 64 characters of the name are echoed in the
    // message.
    if (!aiTargets().contains(target))
        co_return failure(
            404, QStringLiteral("There is no AI target \"%1\".").arg(target.left(64)), requestId);

    auto authenticated = m_accounts.authenticate(request);
    // authenticate yields either the refusal to send or the Account; a refusal goes out as it is,
    // plus the request id.
    if (auto* refusal = std::get_if<HttpResponse>(&authenticated)) {
        refusal->setHeader("X-Request-Id", requestId.toLatin1());
        co_return std::move(*refusal);
    }

    auto parsed = parseRequestBody(request.body);
    if (const QString* error = std::get_if<QString>(&parsed))
        co_return failure(400, *error, requestId);
    Json body = std::move(std::get<Json>(parsed));
    if (const std::optional<QString> error = validateAiRequest(target, body))
        co_return failure(400, *error, requestId);

    AiRequest aiRequest;
    aiRequest.target = target;
    // The page id is read here, before the next line moves the body into the request.
    aiRequest.pageId = requestPageId(body);
    aiRequest.body = std::move(body);
    // The size of the raw bytes as received, not of the decoded Json.
    aiRequest.bodyBytes = request.body.size();
    // Reaching this line means authenticate gave an Account, so std::get finds one.
    aiRequest.accountId = std::get<Account>(authenticated).id;
    aiRequest.requestId = requestId;
    try {
        const AiReply reply = co_await m_backend->answer(std::move(aiRequest));
        co_return toResponse(reply, requestId);
    } catch (const AiBackendError& e) {
        co_return failure(500, QString::fromUtf8(e.what()), requestId);
    }
}

} // namespace Velmora::Service
