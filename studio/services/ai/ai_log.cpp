#include "services/ai/ai_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace Velmora {

namespace {

void appendLine(const QString& path, const QByteArray& line)
{
    try {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        file.write(line);
        file.flush();
    } catch (...) {
        // The log is a record for people; losing a line must never fail the call it describes.
    }
}

} // namespace

AiLog::AiLog(const QString& projectFolder)
    : m_path(QDir(projectFolder).filePath(QString::fromLatin1(kRelativePath)))
    , m_tail(QtFuture::makeReadyFuture())
{ }

QByteArray AiLog::line(const AiCallRecord& record)
{
    return dumpJson(record.toJson()) + '\n';
}

QFuture<void> AiLog::append(const AiCallRecord& record)
{
    m_tail = m_tail.then(
        QtFuture::Launch::Async, [path = m_path, line = line(record)] { appendLine(path, line); });
    return m_tail;
}

} // namespace Velmora
