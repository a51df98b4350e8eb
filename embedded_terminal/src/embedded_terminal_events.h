#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace Velmora {

/// What every run event carries: the command ("" if none), the working folder and the time the
/// run started.
struct EmbeddedTerminalEvent {
    QString command;
    std::optional<QString> workingDirectory;
    QDateTime startTime;
};

/// A command started.
struct CmdRunStartEvent : EmbeddedTerminalEvent {
    QString toString() const;
};

/// A command ended by itself, or was stopped (exit code -1).
struct CmdRunCompleteEvent : EmbeddedTerminalEvent {
    int exitCode = 0;
    std::chrono::milliseconds duration { 0 };
    bool isSuccess = false;
    QString toString() const;
};

/// A command could not be started, or its output failed. The exit code is always -1.
struct CmdRunErrorEvent : EmbeddedTerminalEvent {
    QString errorMessage;
    int exitCode = -1;
    std::chrono::milliseconds duration { 0 };
    QString toString() const;
};

} // namespace Velmora
