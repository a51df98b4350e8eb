#pragma once

// A large project for the workspace benchmarks: 100 tables, and list pages with three endpoints
// each whose files are on disk, plus a check result with problems spread over those files.

#include "controllers/workspace_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Velmora::Bench {

inline QString pageId(int n)
{
    return QStringLiteral("records_%1").arg(n, 3, 10, QLatin1Char('0'));
}

/// The files a written page has: its route file, its entry file and one widget file.
inline QStringList writtenPageFiles(const QString& id)
{
    return { QStringLiteral("api/src/routes/%1.js").arg(id),
        QStringLiteral("app/lib/features/%1/%1_page.dart").arg(id),
        QStringLiteral("app/lib/features/%1/widgets/%1_row.dart").arg(id) };
}

/// A Dart or JavaScript file of about `lines` lines.
inline QString sourceText(const QString& id, int lines)
{
    QString text = QStringLiteral("// %1\n").arg(id);
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("  final value%1 = record['column_%2'] ?? ''; // keeps the row's field\n")
                    .arg(i)
                    .arg(i % 8);
    return text;
}

inline void putFile(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
}

inline PageSpec listPage(int n, PageStatus status)
{
    PageSpec page;
    page.id = pageId(n);
    page.title = QStringLiteral("Records %1").arg(n);
    page.route = WorkspaceController::routeOf(page.id);
    page.purpose
        = QStringLiteral("Lists, filters and edits the records of table %1 for the staff.").arg(n % 100);
    page.pattern = PagePattern::list;
    page.tables = { QStringLiteral("table_%1").arg(n % 100) };
    const QString path = QStringLiteral("/records-%1").arg(n);
    page.endpoints = { { QStringLiteral("GET"), path, QStringLiteral("List the records") },
        { QStringLiteral("POST"), path, QStringLiteral("Create a record") },
        { QStringLiteral("PUT"), path + QStringLiteral("/:id"), QStringLiteral("Update a record") } };
    page.status = status;
    return page;
}

/// A scaffolded project in `folder` with 100 tables and `pages` list pages of that status; the
/// files of written pages are put on disk.
inline VelmoraProject bigProject(const QString& folder, int pages, PageStatus status)
{
    QDir().mkpath(folder);
    VelmoraProject project = VelmoraProject::create(folder);
    project.name = QStringLiteral("Operations Desk");
    project.conceptText
        = QStringLiteral("Back office of a logistics company: stock, orders, staff and fleet.");
    project.scaffolded = true;
    project.scaffoldVersion = WorkspaceController::kScaffoldVersion;
    for (int t = 0; t < 100; ++t) {
        TableInfo table { QStringLiteral("table_%1").arg(t), {} };
        for (int c = 0; c < 8; ++c) {
            ColumnInfo column;
            column.name = c == 0 ? QStringLiteral("id") : QStringLiteral("column_%1").arg(c);
            column.type = c == 0 ? QStringLiteral("int") : QStringLiteral("varchar(255)");
            column.primaryKey = c == 0;
            column.autoIncrement = c == 0;
            column.nullable = c > 3;
            if (c == 1 && t > 0)
                column.references = ColumnRef { QStringLiteral("table_%1").arg(t - 1), QStringLiteral("id") };
            table.columns.append(column);
        }
        project.tables.append(table);
    }
    for (int n = 0; n < pages; ++n) {
        project.pages.append(listPage(n, status));
        if (status != PageStatus::generated)
            continue;
        for (const QString& file : writtenPageFiles(pageId(n)))
            putFile(QDir(folder).filePath(file), sourceText(pageId(n), 120));
    }
    return project;
}

/// `count` problems spread evenly over the written files of the project's pages, a third of
/// them warnings.
inline BuildErrors problemsOver(const VelmoraProject& project, int count)
{
    BuildErrors errors;
    QStringList files;
    for (const PageSpec& page : project.pages)
        files += writtenPageFiles(page.id);
    if (files.isEmpty())
        return errors;
    for (int i = 0; i < count; ++i) {
        // In file order, as the check reports them: each file's problems come in one run.
        const QString& file = files.at(qsizetype(i) * files.size() / count);
        Problem problem;
        problem.file = file;
        problem.line = 10 + i % 100;
        problem.column = 3;
        problem.isError = i % 3 != 0;
        problem.message = problem.isError
            ? QStringLiteral("The getter 'value%1' isn't defined for the type 'Row'.").arg(i)
            : QStringLiteral("Unused import: 'package:intl/intl.dart'.");
        errors.problems.append(problem);
        if (problem.isError && (errors.files.isEmpty() || errors.files.last() != file))
            errors.files.append(file);
    }
    return errors;
}

} // namespace Velmora::Bench
