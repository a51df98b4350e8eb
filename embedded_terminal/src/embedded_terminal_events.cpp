/*
 * Renders each of the three run events as one line of text, sharing the formatting of the optional
 * folder and of the duration.
 */
#include "embedded_terminal_events.h"

namespace Velmora {

namespace {

QString folderText(const std::optional<QString>& folder)
{
    // An absent folder prints as "none".
    return folder ? *folder : QStringLiteral("none");
}

QString durationText(std::chrono::milliseconds duration)
{
    // Durations print as whole milliseconds, for example "1500 ms".
    return QStringLiteral("%1 ms").arg(duration.count());
}

} // namespace

QString CmdRunStartEvent::toString() const
{
    // The start time prints in ISO 8601 form with milliseconds.
    return QStringLiteral("CmdRunStartEvent(command: %1, workingDirectory: %2, startTime: %3)")
        .arg(command, folderText(workingDirectory), startTime.toString(Qt::ISODateWithMs));
}

QString CmdRunCompleteEvent::toString() const
{
    // isSuccess prints as the words true or false.
    return QStringLiteral("CmdRunCompleteEvent(command: %1, exitCode: %2, duration: %3, isSuccess: %4)")
        .arg(command)
        .arg(exitCode)
        .arg(durationText(duration), isSuccess ? QStringLiteral("true") : QStringLiteral("false"));
}

QString CmdRunErrorEvent::toString() const
{
    return QStringLiteral("CmdRunErrorEvent(command: %1, errorMessage: %2, exitCode: %3, duration: %4)")
        .arg(command, errorMessage)
        .arg(exitCode)
        .arg(durationText(duration));
}

} // namespace Velmora
