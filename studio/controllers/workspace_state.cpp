/*
 * Implements the setters of the workspace's observable state areas. Most go through setObserved
 * with the area's changed signal; the others emit changed by hand, mostly only when something
 * really changed. The exceptions are setPendingEdit, which stamps each proposal with a fresh
 * serial and signals even for an equal one, and setChangeBases, which signals whenever an edit is
 * pending and the map is not empty. The tick methods move a file between two shapes: unticked with
 * nothing left out, or ticked with fewer left-out hunks than it has.
 */
#include "controllers/workspace_state.h"

#include "core/observable.h"

namespace Velmora {

// View --------------------------------------------------------------------------------------------

void ViewState::setView(WorkspaceView view)
{
    setObserved(this, m_view, view, &ViewState::changed);
}
void ViewState::setSelectedPageId(std::optional<QString> id)
{
    setObserved(this, m_selectedPageId, std::move(id), &ViewState::changed);
}
void ViewState::setSidebarOpen(bool open)
{
    setObserved(this, m_sidebarOpen, open, &ViewState::changed);
}
void ViewState::setAssistantOpen(bool open)
{
    setObserved(this, m_assistantOpen, open, &ViewState::changed);
}
void ViewState::setViewBeforeTerminal(WorkspaceView view)
{
    setObserved(this, m_viewBeforeTerminal, view, &ViewState::changed);
}
void ViewState::setCodeTab(CodeTab tab)
{
    setObserved(this, m_codeTab, tab, &ViewState::changed);
}

// Schema draft ------------------------------------------------------------------------------------

void SchemaDraftState::setSqlDraft(const QString& sql)
{
    setObserved(this, m_sqlDraft, sql, &SchemaDraftState::changed);
}
void SchemaDraftState::setSqlSummary(const QString& summary)
{
    setObserved(this, m_sqlSummary, summary, &SchemaDraftState::changed);
}
void SchemaDraftState::setLastApply(std::optional<ScriptResult> result)
{
    setObserved(this, m_lastApply, std::move(result), &SchemaDraftState::changed);
}
void SchemaDraftState::setDesignedAuth(std::optional<AuthInfo> auth)
{
    setObserved(this, m_designedAuth, std::move(auth), &SchemaDraftState::changed);
}
void SchemaDraftState::setSchemaChange(std::optional<SchemaChange> change)
{
    setObserved(this, m_schemaChange, std::move(change), &SchemaDraftState::changed);
}

// Review ------------------------------------------------------------------------------------------

void ReviewState::setPendingEdit(std::optional<PendingEdit> edit)
{
    // Clearing when nothing is pending is a no-op; any other call signals.
    if (!edit && !m_pendingEdit)
        return;
    // Every edit set here is a new proposal, even one equal to the last.
    if (edit)
        edit->serial = ++m_serials;
    m_pendingEdit = std::move(edit);
    Q_EMIT changed();
}

// The pointer leads into the pending edit's list and is valid only until that edit is replaced.
FileChange* ReviewState::changeAt(const QString& path)
{
    if (!m_pendingEdit)
        return nullptr;
    for (FileChange& change : m_pendingEdit->changes) {
        if (change.path == path)
            return &change;
    }
    return nullptr;
}

void ReviewState::setChangeAccepted(const QString& path, bool accepted)
{
    FileChange* change = changeAt(path);
    // Skipped when the file already has the asked state with nothing left out; ticking a partly
    // taken file still goes on and takes it whole.
    if (!change || (change->accepted == accepted && change->leftOut.isEmpty()))
        return;
    // Ticking a file takes all of it.
    change->accepted = accepted;
    change->leftOut.clear();
    Q_EMIT changed();
}

void ReviewState::setHunkIncluded(const QString& path, int hunk, bool included, int hunkCount)
{
    FileChange* change = changeAt(path);
    if (!change || hunk < 0 || hunk >= hunkCount)
        return;
    if (included) {
        if (!change->accepted) {
            // From an unticked file, only this change is taken.
            change->accepted = true;
            // E.g. hunkCount 4 and hunk 2 taken from an unticked file: ticked, with hunks 0, 1 and
            // 3 left out.
            for (int other = 0; other < hunkCount; ++other) {
                if (other != hunk)
                    change->leftOut.insert(other);
            }
        } else if (!change->leftOut.remove(hunk)) {
            return;
        }
    } else {
        if (!change->accepted || change->leftOut.contains(hunk))
            return;
        change->leftOut.insert(hunk);
        // E.g. hunkCount 3, hunks 0 and 1 already out, leaving out 2 makes three: the file is
        // unticked and the set emptied.
        if (change->leftOut.size() >= hunkCount) {
            // Nothing of the file is left: it is simply unticked.
            change->accepted = false;
            change->leftOut.clear();
        }
    }
    Q_EMIT changed();
}

void ReviewState::setChangeBases(const QHash<QString, QString>& current)
{
    if (!m_pendingEdit || current.isEmpty())
        return;
    for (FileChange& change : m_pendingEdit->changes) {
        const auto found = current.constFind(change.path);
        if (found == current.cend())
            continue;
        // The disk text becomes the new base, and the user has to tick the stale file again.
        change.before = *found;
        change.stale = true;
        change.accepted = false;
        change.leftOut.clear();
    }
    Q_EMIT changed();
}

void ReviewState::setAppChange(std::optional<AppChange> change)
{
    setObserved(this, m_appChange, std::move(change), &ReviewState::changed);
}

void ReviewState::setAppChangeStepTicked(int index, bool ticked)
{
    // An index out of range or an unchanged tick is ignored without a signal.
    if (!m_appChange || index < 0 || index >= m_appChange->steps.size()
        || m_appChange->steps[index].ticked == ticked)
        return;
    m_appChange->steps[index].ticked = ticked;
    Q_EMIT changed();
}

// Assistant ---------------------------------------------------------------------------------------

void AssistantState::say(const ConversationId& conversation, const QString& text, bool fromUser)
{
    // The trimmed text is what is stored, so surrounding whitespace never reaches the
    // conversation.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    m_messages.append({ conversation, fromUser, trimmed });
    Q_EMIT changed();
}

void AssistantState::setSuggestions(QMap<QString, QList<PageSuggestion>> suggestions)
{
    setObserved(this, m_suggestions, std::move(suggestions), &AssistantState::changed);
}

void AssistantState::clearSeen(const QString& pageId)
{
    auto found = m_suggestionsSeen.find(pageId);
    // Signals only when there were titles to forget.
    if (found == m_suggestionsSeen.end() || found->isEmpty())
        return;
    found->clear();
    Q_EMIT changed();
}

void AssistantState::markSeen(const QString& pageId, const QList<PageSuggestion>& offered)
{
    // The page's set is created on first use; offering only titles already seen sends no signal.
    QSet<QString>& seen = m_suggestionsSeen[pageId];
    const qsizetype before = seen.size();
    for (const PageSuggestion& suggestion : offered)
        seen.insert(suggestion.title);
    if (seen.size() != before)
        Q_EMIT changed();
}

void AssistantState::setIdeasFor(std::optional<QString> pageId)
{
    setObserved(this, m_ideasFor, std::move(pageId), &AssistantState::changed);
}

// Check -------------------------------------------------------------------------------------------

void CheckState::setBuildErrors(std::optional<BuildErrors> result)
{
    setObserved(this, m_buildErrors, std::move(result), &CheckState::changed);
}
void CheckState::setCheckedAt(std::optional<Timestamp> at)
{
    setObserved(this, m_checkedAt, at, &CheckState::changed);
}
void CheckState::setRunning(bool running)
{
    setObserved(this, m_running, running, &CheckState::changed);
}
void CheckState::setOpenedProblem(std::optional<Problem> problem)
{
    setObserved(this, m_openedProblem, std::move(problem), &CheckState::changed);
}

// Code edits --------------------------------------------------------------------------------------

void CodeEditsState::setEdit(const QString& path, const QString& text)
{
    auto it = m_edits.find(path);
    // Equal text for a known path is ignored; a new path or different text is recorded and
    // signalled.
    if (it != m_edits.end() && *it == text)
        return;
    m_edits.insert(path, text);
    Q_EMIT changed();
}
void CodeEditsState::dropEdit(const QString& path)
{
    // Signals only when the path had an edit.
    if (m_edits.remove(path) > 0)
        Q_EMIT changed();
}
void CodeEditsState::discard()
{
    if (m_edits.isEmpty())
        return;
    m_edits.clear();
    Q_EMIT changed();
}
void CodeEditsState::setSaving(bool saving)
{
    setObserved(this, m_saving, saving, &CodeEditsState::changed);
}

} // namespace Velmora
