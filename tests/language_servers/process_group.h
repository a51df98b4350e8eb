#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace Velmora::Test {

/// The command lines of the live processes in a process group (zombies have ended and count not),
/// read from /proc.
inline QStringList processGroupMembers(qint64 group)
{
    QStringList members;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // After "pid (name) ": state, parent, group.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 3 || fields[0] == "Z" || fields[2].toLongLong() != group)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        cmdline.open(QIODevice::ReadOnly);
        members.append(QString::fromUtf8(cmdline.readAll().replace('\0', ' ')).trimmed());
    }
    return members;
}

} // namespace Velmora::Test
