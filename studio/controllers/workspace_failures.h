#pragma once

#include "services/ai/ai_records.h"

#include <QString>

#include <exception>

// What the workspace's flows tell from a failure they caught.
namespace Velmora {

/// The failure's own sentence: an AI error's message, else the exception's text.
inline QString failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AiException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Something went wrong.");
    }
}

/// Whether the AI service said that the session is no longer valid.
inline bool isSessionExpired(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AiException& e) {
        return e.unauthorized();
    } catch (...) {
        return false;
    }
}

} // namespace Velmora
