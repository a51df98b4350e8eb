#pragma once

#include "core/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace Velmora::Service {

/// The names of the AI targets, as they appear in "v1/ai/<target>".
const QStringList& aiTargets();

/// The deepest nesting a request body may have.
constexpr int kMaxJsonDepth = 64;

/// Decodes a request body: a JSON object of at most kMaxJsonDepth levels. On failure the
/// variant holds the sentence to answer with.
std::variant<Json, QString> parseRequestBody(QByteArrayView bytes);

/// Checks a decoded body against what the target expects: every key the studio sends, with the
/// right types, known names where the values are names. Gives the sentence naming the first
/// fault, or none for a valid body.
std::optional<QString> validateAiRequest(const QString& target, const Json& body);

/// The id of the page a request is about (its "page" object's "id"), empty when none.
QString requestPageId(const Json& body);

} // namespace Velmora::Service
