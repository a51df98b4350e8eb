/*
 * Turns an AI answer's files into reviewable changes by comparing each answer file with the disk's
 * current text and with the text that was sent. A file whose disk text moved since it was sent
 * becomes a stale, unticked change.
 */
#include "controllers/proposed_changes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace Velmora {

QString readProjectText(const QString& folder, const QString& path)
{
    const QString file = QDir(folder).filePath(path);
    // A symbolic link reads as empty, just as a missing or unreadable file does.
    if (QFileInfo(file).isSymLink())
        return {};
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(input.readAll());
}

QList<FileChange> proposedChanges(const QString& folder, const QList<CodeFile>& sent,
    const QList<CodeFile>& answer, const std::function<bool(const QString& path)>& owns)
{
    QHash<QString, QString> given;
    for (const CodeFile& file : sent)
        given.insert(file.path, file.content);
    QList<FileChange> changes;
    QSet<QString> seen;
    for (const CodeFile& file : answer) {
        // The first copy of a path wins; later duplicates and paths `owns` refuses are skipped.
        if (seen.contains(file.path) || !owns(file.path))
            continue;
        seen.insert(file.path);
        const QString current = readProjectText(folder, file.path);
        if (current == file.content)
            continue;
        FileChange change;
        change.path = file.path;
        change.before = current;
        change.after = file.content;
        // A path that was never sent gives an empty value here, so a new file is stale only if
        // something already exists at that path on disk.
        if (current != given.value(file.path)) {
            change.stale = true;
            change.accepted = false;
        }
        changes.append(std::move(change));
    }
    return changes;
}

} // namespace Velmora
