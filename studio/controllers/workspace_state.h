#pragma once

#include "controllers/workspace_types.h"
#include "core/process_runner.h"
#include "core/timestamp.h"
#include "models/project_records.h"
#include "models/schema_change.h"
#include "models/working_records.h"
#include "services/ai/ai_records.h"
#include "services/build_errors.h"
#include "services/db/database_client.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>

#include <optional>

// The workspace's observable state, one small object per area. Each area tells every change
// through its one `changed` signal, so a screen subscribes to the areas it draws and redraws
// them from their getters. Setters compare first: setting an equal value says nothing.

namespace Velmora {

/// The tabs of the page code view.
enum class CodeTab { ui, api, plan };

/// What the main area shows and how the panels around it are opened.
class ViewState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    WorkspaceView view() const { return m_view; }
    void setView(WorkspaceView view);
    /// The page shown in the page view.
    const std::optional<QString>& selectedPageId() const { return m_selectedPageId; }
    void setSelectedPageId(std::optional<QString> id);
    bool sidebarOpen() const { return m_sidebarOpen; }
    void setSidebarOpen(bool open);
    bool assistantOpen() const { return m_assistantOpen; }
    void setAssistantOpen(bool open);
    /// The view the terminal replaced, shown again when the terminal is hidden.
    WorkspaceView viewBeforeTerminal() const { return m_viewBeforeTerminal; }
    void setViewBeforeTerminal(WorkspaceView view);
    /// The page code view's tab: the last one the user chose, on whichever page.
    CodeTab codeTab() const { return m_codeTab; }
    void setCodeTab(CodeTab tab);

Q_SIGNALS:
    void changed();

private:
    WorkspaceView m_view = WorkspaceView::schema;
    std::optional<QString> m_selectedPageId;
    bool m_sidebarOpen = true;
    bool m_assistantOpen = true;
    WorkspaceView m_viewBeforeTerminal = WorkspaceView::schema;
    CodeTab m_codeTab = CodeTab::ui;
};

/// The SQL the AI proposed and what applying SQL did to the database.
class SchemaDraftState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// SQL proposed by the AI, not yet applied.
    const QString& sqlDraft() const { return m_sqlDraft; }
    void setSqlDraft(const QString& sql);
    /// The AI's summary of that SQL.
    const QString& sqlSummary() const { return m_sqlSummary; }
    void setSqlSummary(const QString& summary);
    /// The outcome of the last apply or accounts-column change.
    const std::optional<ScriptResult>& lastApply() const { return m_lastApply; }
    void setLastApply(std::optional<ScriptResult> result);
    /// The accounts mapping proposed with the draft.
    const std::optional<AuthInfo>& designedAuth() const { return m_designedAuth; }
    void setDesignedAuth(std::optional<AuthInfo> auth);
    /// How the live schema changed with the last apply.
    const std::optional<SchemaChange>& schemaChange() const { return m_schemaChange; }
    void setSchemaChange(std::optional<SchemaChange> change);

Q_SIGNALS:
    void changed();

private:
    QString m_sqlDraft;
    QString m_sqlSummary;
    std::optional<ScriptResult> m_lastApply;
    std::optional<AuthInfo> m_designedAuth;
    std::optional<SchemaChange> m_schemaChange;
};

/// The AI edit waiting for review and the app-wide change the AI proposed.
class ReviewState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<PendingEdit>& pendingEdit() const { return m_pendingEdit; }
    /// Sets a new proposal (stamped with a serial of its own) or none.
    void setPendingEdit(std::optional<PendingEdit> edit);
    /// Ticks (all of it) or unticks one file of the edit under review.
    void setChangeAccepted(const QString& path, bool accepted);
    /// Takes or leaves out one change (hunk) of a file whose diff has `hunkCount` of them.
    /// Leaving out the last one unticks the file; taking one of an unticked file ticks the file
    /// with only that change.
    void setHunkIncluded(const QString& path, int hunk, bool included, int hunkCount);
    /// The files (by path) found changed on disk since the edit was proposed: each takes the
    /// content on disk as its `before`, is flagged stale and unticked. The serial stays.
    void setChangeBases(const QHash<QString, QString>& current);
    const std::optional<AppChange>& appChange() const { return m_appChange; }
    void setAppChange(std::optional<AppChange> change);
    /// Ticks or unticks one step of the proposed app change.
    void setAppChangeStepTicked(int index, bool ticked);

Q_SIGNALS:
    void changed();

private:
    FileChange* changeAt(const QString& path);

    std::optional<PendingEdit> m_pendingEdit;
    quint64 m_serials = 0;
    std::optional<AppChange> m_appChange;
};

/// The assistant's conversations and the ideas offered per page.
class AssistantState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QList<AssistantMessage>& messages() const { return m_messages; }
    /// Appends to the conversation unless the trimmed text is blank.
    void say(const ConversationId& conversation, const QString& text, bool fromUser = false);
    /// Ideas shown per page id.
    const QMap<QString, QList<PageSuggestion>>& suggestions() const { return m_suggestions; }
    void setSuggestions(QMap<QString, QList<PageSuggestion>> suggestions);
    /// Per page id, the titles already offered (sent back so the AI offers new ones).
    const QHash<QString, QSet<QString>>& suggestionsSeen() const { return m_suggestionsSeen; }
    void markSeen(const QString& pageId, const QList<PageSuggestion>& offered);
    /// Forgets the titles offered for the page.
    void clearSeen(const QString& pageId);
    /// A serial no suggestion had before, to tell equal cards apart.
    quint64 nextSuggestionSerial() { return ++m_suggestionSerials; }
    /// The page whose ideas are being fetched.
    const std::optional<QString>& ideasFor() const { return m_ideasFor; }
    void setIdeasFor(std::optional<QString> pageId);

Q_SIGNALS:
    void changed();

private:
    QList<AssistantMessage> m_messages;
    QMap<QString, QList<PageSuggestion>> m_suggestions;
    QHash<QString, QSet<QString>> m_suggestionsSeen;
    std::optional<QString> m_ideasFor;
    quint64 m_suggestionSerials = 0;
};

/// The last build check and the problem opened from it.
class CheckState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<BuildErrors>& buildErrors() const { return m_buildErrors; }
    void setBuildErrors(std::optional<BuildErrors> result);
    const std::optional<Timestamp>& checkedAt() const { return m_checkedAt; }
    void setCheckedAt(std::optional<Timestamp> at);
    const std::optional<Problem>& openedProblem() const { return m_openedProblem; }
    void setOpenedProblem(std::optional<Problem> problem);
    /// A check runs now (also one inside another flow's busy label).
    bool running() const { return m_running; }
    void setRunning(bool running);

    /// Stops the check that runs; the workspace stops it for good when it closes.
    ProcessStopper& stopper() { return *m_stopper; }
    /// A quiet check was asked for while one ran: that one runs once more (not observed).
    bool again() const { return m_again; }
    void setAgain(bool again) { m_again = again; }

Q_SIGNALS:
    void changed();

private:
    ProcessStopper* m_stopper = new ProcessStopper(this);
    bool m_running = false;
    bool m_again = false;
    std::optional<BuildErrors> m_buildErrors;
    std::optional<Timestamp> m_checkedAt;
    std::optional<Problem> m_openedProblem;
};

/// The code the user changed and has not saved yet, by project-relative path. It lives with the
/// workspace, not with the view that edits it, so another page or a review taking the view's
/// place keeps it until it is saved or discarded.
class CodeEditsState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// The unsaved text of each changed file.
    const QMap<QString, QString>& edits() const { return m_edits; }
    bool hasEdits() const { return !m_edits.isEmpty(); }
    bool isDirty(const QString& path) const { return m_edits.contains(path); }
    /// Records the file's text as its unsaved edit.
    void setEdit(const QString& path, const QString& text);
    void dropEdit(const QString& path);
    /// Forgets every unsaved edit.
    void discard();
    /// Whether a save of edits is running.
    bool saving() const { return m_saving; }
    void setSaving(bool saving);

Q_SIGNALS:
    void changed();

private:
    QMap<QString, QString> m_edits;
    bool m_saving = false;
};

} // namespace Velmora
