#pragma once

#include "services/ai/ai_records.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

namespace Velmora {

/// A project's AI call log, `.velmora/ai-log.jsonl` in the project folder: one compact JSON
/// object per call and line, appended and never read back. Appends run off the UI thread,
/// each after the one before it (the tail future), so lines land in call order. A failure to
/// write is swallowed: the log never disturbs a call.
class AiLog {
public:
    static constexpr const char* kRelativePath = ".velmora/ai-log.jsonl";

    explicit AiLog(const QString& projectFolder);

    QString path() const { return m_path; }

    /// Queues the record's line behind every earlier append; the future ends once it is written
    /// (or the write failed).
    QFuture<void> append(const AiCallRecord& record);
    /// Ends when every append queued so far has ended.
    QFuture<void> tail() const { return m_tail; }

    /// The record's line: its JSON object, compact, and "\n".
    static QByteArray line(const AiCallRecord& record);

private:
    QString m_path;
    QFuture<void> m_tail;
};

} // namespace Velmora
