/*
 * Turns terminal session states and build results into status texts and role strings (success,
 * warning, error or muted) for the run buttons and panels. statusOf maps a session to running,
 * failed or stopped text, and the API and app helpers supply the wording.
 */
#include "pages/workspace/terminal/run_status.h"

namespace Velmora {

namespace {

// Starting counts as active, so a session that is still starting reads as running.
bool isActive(const TerminalSession* session)
{
    return session
        && (session->state == TerminalRunState::starting || session->state == TerminalRunState::running);
}

RunStatus statusOf(
    const TerminalSession* session, const QString& running, const QString& stopped, const QString& failed)
{
    if (isActive(session))
        return { running, QStringLiteral("success"), true };
    if (session && session->state == TerminalRunState::failed)
        return { failed, QStringLiteral("error"), true };
    // The third value equals session != nullptr in every branch, since the active and failed
    // branches also require a session.
    return { stopped, QStringLiteral("muted"), session != nullptr };
}

} // namespace

int shownApiPort(int apiPort)
{
    // A port of 0 is shown as 3000; any other value is shown unchanged.
    return apiPort == 0 ? 3000 : apiPort;
}

RunStatus apiRunStatus(const TerminalSession* session, int apiPort)
{
    return statusOf(session, QStringLiteral("API running · :") + QString::number(shownApiPort(apiPort)),
        QStringLiteral("API stopped"), QStringLiteral("API stopped with an error"));
}

RunStatus appRunStatus(const TerminalSession* session)
{
    return statusOf(session, QStringLiteral("App running"), QStringLiteral("App not running"),
        QStringLiteral("App stopped with an error"));
}

QString runStateRole(TerminalRunState state)
{
    switch (state) {
    case TerminalRunState::starting:
        return QStringLiteral("warning");
    case TerminalRunState::running:
        return QStringLiteral("success");
    case TerminalRunState::failed:
        return QStringLiteral("error");
    case TerminalRunState::idle:
    case TerminalRunState::stopped:
        break;
    }
    // Idle and stopped fall through to muted, as does any value the switch does not list.
    return QStringLiteral("muted");
}

QString problemCountText(const BuildErrors& result)
{
    // "No problems" needs both an empty list and no errors; with errors but an empty list the text
    // is "0 problems".
    if (result.problems.isEmpty() && !result.hasErrors())
        return QStringLiteral("No problems");
    const qsizetype count = result.problems.size();
    // Only a count of one takes the singular: "1 problem", "2 problems".
    return QString::number(count) + QStringLiteral(" problem")
        + (count == 1 ? QString() : QStringLiteral("s"));
}

QString problemCountRole(const BuildErrors& result)
{
    // Errors come first: any error gives error, even when the problem list is empty.
    if (result.hasErrors())
        return QStringLiteral("error");
    return result.problems.isEmpty() ? QStringLiteral("success") : QStringLiteral("warning");
}

} // namespace Velmora
