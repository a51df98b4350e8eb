#pragma once

#include "models/project_records.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

/// Records that exist only while a project is open: files the AI proposes, and edits and
/// app-wide changes waiting for the user's review. None of them is stored in the project file.
namespace Velmora {

struct CodeFile {
    QString path; // project-relative, "/"-separated
    QString content;

    static CodeFile fromJson(const Json& json);
    /// The objects of a JSON list; other elements are skipped.
    static QList<CodeFile> listFrom(const Json& list);
    Json toJson() const;
    bool operator==(const CodeFile&) const = default;
};

/// How much of a proposed file the user takes: none of it, some of its changes, or all.
enum class ChangeTick { none, partial, all };

/// One file of an AI edit under review.
struct FileChange {
    QString path;
    QString before; // empty when the file does not exist yet
    QString after;
    bool accepted = true;
    /// The changes of its diff the user left out, by their index among the diff's hunks
    /// (diffHunks). Only read while `accepted`; never every hunk (the file is unticked instead).
    QSet<int> leftOut;
    /// The file on disk is not what the AI was given (or, at accepting, not `before`).
    bool stale = false;

    ChangeTick tick() const
    {
        if (!accepted)
            return ChangeTick::none;
        return leftOut.isEmpty() ? ChangeTick::all : ChangeTick::partial;
    }
    bool operator==(const FileChange&) const = default;
};

/// The paging and features of a list page being tried out.
struct ListChoice {
    ListPaging paging = ListPaging::loadMore;
    EnumSet<ListFeature> features;
    bool operator==(const ListChoice&) const = default;
};

/// An AI edit waiting for review.
struct PendingEdit {
    /// Tells one proposal from the next: the review state stamps each edit it is given, so a
    /// screen starts afresh, and work computed for an older edit is dropped, when this changes.
    quint64 serial = 0;
    QString id; // the page id, or an id of its own for an app-wide edit
    QString explanation;
    QList<FileChange> changes;
    QStringList deletions; // project-relative paths the AI asks to delete
    QString instruction;
    bool appWide = false;
    std::optional<ListChoice> list;
    std::optional<SignInLayout> signInLayout;
    std::optional<AuthOptions> authOptions;
    bool operator==(const PendingEdit&) const = default;
};

struct AppChangeStep {
    AppChangeKind kind = AppChangeKind::editPage;
    std::optional<PageSpec> page; // the page to add, for addPage
    QString target; // a page id; empty for the schema step
    QString detail; // the SQL, the new page's purpose, or the instruction
    QString purpose; // the page's new purpose, for editPage
    bool ticked = true;
    bool operator==(const AppChangeStep&) const = default;
};

/// An app-wide change proposed by the AI.
struct AppChange {
    QString instruction;
    QList<AppChangeStep> steps;
    bool schemaAsked = false; // the schema step's SQL has been requested
    bool schemaApplied = false; // that SQL has been applied to the database

    const AppChangeStep* schemaStep() const;
    bool waitingForSchema() const;
    bool operator==(const AppChange&) const = default;
};

} // namespace Velmora
