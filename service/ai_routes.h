#pragma once

#include "service/ai_backend.h"
#include "service/router.h"

#include <memory>

namespace Velmora::Service {

class AccountService;

/// The AI targets, "v1/ai/<target>": checks the session and the body, asks the backend, and
/// wraps its reply in the envelope (`success`, `data`, `message`, `requestId`, `model`,
/// `promptVersion`, `usage`).
class AiRoutes {
public:
    AiRoutes(AccountService& accounts, std::unique_ptr<AiBackend> backend);

    void addRoutes(Router& router);
    AiBackend& backend() const { return *m_backend; }

    QCoro::Task<HttpResponse> answer(HttpRequest request);

    /// The HTTP answer for a backend's reply.
    static HttpResponse toResponse(const AiReply& reply, const QString& requestId);

private:
    AccountService& m_accounts;
    std::unique_ptr<AiBackend> m_backend;
};

} // namespace Velmora::Service
