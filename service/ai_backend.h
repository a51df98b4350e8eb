#pragma once

#include "core/json.h"
#include "service/http_types.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace Velmora::Service {

/// A fault of a backend whose message may be shown to the client (a broken script, a model
/// that cannot be reached). The message is a finished sentence without secrets.
class AiBackendError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AiUsage {
    qint64 promptTokens = 0;
    qint64 completionTokens = 0;
    qint64 cacheReadTokens = 0;
    qint64 cacheWriteTokens = 0;
};

/// One AI request that passed validation.
struct AiRequest {
    QString target; // "page-code", ...
    Json body;
    qint64 bodyBytes = 0;
    QString pageId; // the page the request is about; empty for app-wide targets
    QString accountId;
    QString requestId;
};

/// A backend's answer. Normally `data` with status 200, which the service wraps in a success
/// envelope; a failure is another status with a message. A backend that plays a service for
/// tests may also send an envelope or a raw body as it stands, or drop the connection.
struct AiReply {
    int status = 200;
    std::optional<Json> data;
    QString message; // a note with a success, the reason of a failure
    QString model;
    std::optional<qint64> promptVersion;
    std::optional<AiUsage> usage;
    std::optional<Json> envelope;
    std::optional<QByteArray> rawBody;
    QByteArray rawContentType = "text/plain; charset=utf-8";
    HttpResponse::Drop drop = HttpResponse::Drop::None;
};

/// Where the answers of the AI targets come from. The scripted backend reads them from files;
/// a language-model backend would ask a model. Both see the same validated requests and give
/// the same replies, and the service builds the envelope around them.
class AiBackend {
public:
    virtual ~AiBackend() = default;

    /// A short name for the health answer ("scripted").
    virtual QString name() const = 0;
    /// One line for the start-up message ("scripted answers from /path").
    virtual QString description() const = 0;
    /// Answers one request. An AiBackendError is answered with 500 and its message; any other
    /// exception with 500 and a general message.
    virtual QCoro::Task<AiReply> answer(AiRequest request) = 0;
};

} // namespace Velmora::Service
