#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Velmora {

/// One problem of the build check, pointing at a project file.
struct Problem {
    QString message;
    QString file; // project-relative, "app/..." or "api/..."
    std::optional<int> line;
    std::optional<int> column;
    bool isError = true;
    bool operator==(const Problem&) const = default;
};

/// The result of checking the generated app: the problems found and the output lines that
/// could not be tied to a file.
struct BuildErrors {
    QStringList files; // files with errors, in the order found
    QString log;
    QList<Problem> problems;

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
    bool operator==(const BuildErrors&) const = default;
};

} // namespace Velmora
