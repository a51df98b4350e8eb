#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace Velmora {

class ProcessStopper;

/// One problem of the build check, pointing at a project file.
struct Problem {
    QString message;
    QString file; // project-relative, "app/..." or "api/..."
    std::optional<int> line;
    std::optional<int> column;
    bool isError = true;
    bool operator==(const Problem&) const = default;
};

} // namespace Velmora

Q_DECLARE_TYPEINFO(Velmora::Problem, Q_RELOCATABLE_TYPE);

namespace Velmora {

/// The result of checking the generated app: the problems found and the output lines that
/// could not be tied to a file.
struct BuildErrors {
    QStringList files; // files with errors, in the order found
    QString log;
    QList<Problem> problems;

    /// The most of the output kept as the log: its last characters.
    static constexpr qsizetype kLogLimit = 20000;
    static constexpr std::chrono::milliseconds kAnalyzeTimeout = std::chrono::minutes(5);
    static constexpr std::chrono::milliseconds kNodeTimeout = std::chrono::seconds(60);

    bool hasErrors() const
    {
        if (!log.isEmpty())
            return true;
        for (const Problem& problem : problems) {
            if (problem.isError)
                return true;
        }
        return false;
    }

    /// Reads the output of flutter analyze and of Node loading the API routes into problems on
    /// project files, keeping the lines that say something went wrong as the log. `appFolder`,
    /// when given, is the project's app folder: analyzer paths under it are taken relative to it.
    /// Linear in the output; blocking for large output, so call it off the UI thread.
    static BuildErrors parse(const QString& output, const QString& appFolder = {});

    /// Runs flutter analyze in the app folder and loads every API route in Node in the API
    /// folder (both at once, each in a process session of its own that a time-out or the
    /// stopper kills whole), then parses what they printed. A tool that ran out of time or
    /// crashed leaves a line in the log, so the result is never clean. Throws a sentence when a
    /// tool cannot be started.
    static QCoro::Task<BuildErrors> check(QString apiFolder, QString appFolder,
        ProcessStopper* stopper = nullptr, std::chrono::milliseconds analyzeTimeout = kAnalyzeTimeout,
        std::chrono::milliseconds nodeTimeout = kNodeTimeout);

    bool operator==(const BuildErrors&) const = default;
};

} // namespace Velmora
