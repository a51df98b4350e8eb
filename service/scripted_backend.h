#pragma once

#include "core/delay.h"
#include "service/ai_backend.h"

#include <QString>

namespace Velmora::Service {

/// A scripts folder that cannot be used as it stands. The message is a finished sentence.
class ScriptError : public AiBackendError {
public:
    using AiBackendError::AiBackendError;
};

/// Answers the AI targets from a folder of JSON files: for tests, and for running the studio
/// without a language model.
///
/// Answers: "<target>/<key>.json" for the first key the request has, the page id and then the
/// database type ("page-code/orders.json", "schema/postgres.json"), else "<target>.json". An
/// answer file holds the `data` object and, optionally, `message`, `model`, `promptVersion`,
/// `usage` and `delayMs`. In the strings of `data`, {{PAGE_ID}}, {{PAGE_CLASS}}, {{PAGE_TITLE}}
/// and {{PAGE_TITLE_LITERAL}} (a quoted literal for Dart and JavaScript) stand for the request's
/// page.
///
/// Queue: "queue.json" maps "<target>/<page id>" or "<target>" to a list of steps; each request
/// takes the first step of its most particular list, and the file is rewritten without it. A
/// step may wait (`delayMs`), drop the connection (`drop`: "reset" or "close"), answer with a
/// `status` and `message`, send an `envelope` or a raw `body` as it stands, or give `data`; a
/// step without an answer of its own falls back to the answer files. `repeat` plays a step for
/// that many requests (a plain QNetworkAccessManager sends a request a second time by itself
/// when the connection drops before any answer, so one failed request of it takes two drops; the
/// studio's clients send each attempt once).
///
/// The files are read afresh for every request, so scripts can change while the service runs.
class ScriptedBackend : public AiBackend {
public:
    ScriptedBackend(const QString& folder, Delay delay);

    /// The answers built into the service.
    static QString demoFolder();

    QString name() const override;
    QString description() const override;
    QCoro::Task<AiReply> answer(AiRequest request) override;

    /// Removes and returns the next queued step for the request, if any. Throws ScriptError.
    std::optional<Json> takeQueuedStep(const QString& target, const QString& pageId);
    /// The answer the files give for the request, and the file's wait. Throws ScriptError.
    AiReply answerFromFiles(const AiRequest& request, qint64* delayMs = nullptr);

private:
    QString m_folder;
    Delay m_delay;
};

} // namespace Velmora::Service
