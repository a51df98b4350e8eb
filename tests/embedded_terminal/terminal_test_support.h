#pragma once

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <csignal>
#include <sys/types.h>

namespace Velmora::Test {

/// Whether a process still runs: it exists and is not a zombie waiting to be reaped.
inline bool isRunning(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

/// The numbers on lines of their own in a process's output (pids the test command printed).
inline QList<qint64> numbersOnLines(const QByteArray& output)
{
    QList<qint64> numbers;
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d+)\\r?$"), QRegularExpression::MultilineOption);
    auto matches = pattern.globalMatch(QString::fromUtf8(output));
    while (matches.hasNext())
        numbers.append(matches.next().captured(1).toLongLong());
    return numbers;
}

} // namespace Velmora::Test
