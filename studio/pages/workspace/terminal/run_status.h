#pragma once

#include "controllers/terminal_controller.h"
#include "services/build_errors.h"

#include <QString>

namespace Velmora {

/// What the status bar says about one run: the text and its colour role ("success" while it
/// starts or runs, "error" once it failed, "muted" otherwise). A run with a session is clickable
/// (it opens that session's output).
struct RunStatus {
    QString text;
    QString role;
    bool clickable = false;
    bool operator==(const RunStatus&) const = default;
};

/// The API's port as shown: 3000 while the project has none.
int shownApiPort(int apiPort);

RunStatus apiRunStatus(const TerminalSession* session, int apiPort);
RunStatus appRunStatus(const TerminalSession* session);

/// The colour role of a session's dot: muted (idle, stopped), warning (starting), success
/// (running), error (failed).
QString runStateRole(TerminalRunState state);

/// The build check's problem count: "1 problem", "n problems", or "No problems" for a clean
/// result. An error result without listed problems counts 0 problems.
QString problemCountText(const BuildErrors& result);
/// Red with errors, amber with only warnings, green when clean.
QString problemCountRole(const BuildErrors& result);

} // namespace Velmora
