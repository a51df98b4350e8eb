/*
 * Carries out AI edits of written pages. editPage runs the request as a one-step tracked run under
 * the busy guard. _editPage reads the page's files off the UI thread, asks the AI, and either
 * parks the answer as the pending edit through _reviewable or, when nothing is worth reviewing,
 * keeps the tried choices at once. reviseEdit replaces the pending edit with a new request that
 * carries the rejection. applyPendingEdit writes the ticked files off the UI thread (all or
 * nothing), then keeps the choices, rewrites the router, saves and calls afterCodeChange, checking
 * a QPointer after each wait because the controller may be deleted meanwhile.
 */
#include "controllers/proposed_changes.h"
#include "controllers/workspace_controller.h"
#include "controllers/workspace_failures.h"
#include "core/off_thread.h"
#include "core/toasts.h"
#include "services/line_diff/line_diff.h"
#include "services/page_files/page_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

// AI edits of written pages: the request, the proposal under review and applying it.
namespace Velmora {

namespace {

/// One accepted file of the edit being applied.
struct Write {
    // A copy of the owning page, so the worker thread never reads the plan the UI thread may
    // change.
    PageSpec owner;
    QString path;
    QString before;
    QString after;
    // The changes the user unticked, by the index composeHunks takes for the diff of before
    // against after.
    QSet<int> leftOut;

    /// What goes to disk: the proposal, or the old text with only the changes taken.
    QString text() const
    {
        // An empty set takes the proposal whole and skips the diff.
        if (leftOut.isEmpty())
            return after;
        return composeHunks(compareLines(before, after).lines, leftOut);
    }
};

// A deletion, with its owner copied for the same reason as in Write.
struct Removal {
    PageSpec owner;
    QString path;
};

} // namespace

// 0 gives "No changes to this page.", 1 gives "Ready to review: 1 file." and 3 gives "Ready to
// review: 3 files."
QString WorkspaceController::_readyToReview(qsizetype count)
{
    if (count == 0)
        return QStringLiteral("No changes to this page.");
    return QStringLiteral("Ready to review: ")
        + (count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count)) + QLatin1Char('.');
}

QCoro::Task<QList<CodeFile>> WorkspaceController::readPageFiles(QString pageId)
{
    // A page that left the plan gives an empty list. The page is copied into the worker, so no
    // pointer crosses the wait.
    const PageSpec* page = m_project.pageById(pageId);
    if (!page)
        co_return {};
    auto read = [folder = m_project.folder, page = *page] {
        QList<CodeFile> files;
        for (const QString& path : PageFiles::list(folder, page))
            files.append({ path, readProjectText(folder, path) });
        return files;
    };
    co_return co_await offThread(std::move(read));
}

QCoro::Task<bool> WorkspaceController::editPage(
    QString pageId, QString instruction, bool announce, EditChoices choices)
{
    const PageSpec* page = m_project.pageById(pageId);
    if (!page) {
        Toasts::info(QStringLiteral("This page is no longer in the plan."));
        co_return false;
    }
    const QString title = page->title;
    if (announce)
        _say(ConversationId::page(pageId), instruction, true);

    QPointer<WorkspaceController> self(this);
    // A retry does not announce, so the instruction is not said twice. It does nothing once the
    // controller is gone.
    BuildRun::Retry retry = [self, pageId, instruction, choices]() -> QCoro::Task<> {
        if (self)
            co_await self->editPage(pageId, instruction, false, choices);
    };
    // Stays false when _guard refused the action because another one runs, or when the edit
    // failed. It lives in this frame, which outlasts the awaited _tracked.
    bool done = false;
    Action edit = [this, pageId, instruction, choices]() -> QCoro::Task<> {
        Action step = [this, pageId, instruction, choices]() -> QCoro::Task<> {
            co_await _editPage(pageId, instruction, choices);
        };
        co_await _step(RunStep::edits, step);
    };
    // The guard sits inside the tracked run, so its failures become toasts there and never leave
    // _tracked.
    Action guarded = [this, title, edit, &done]() -> QCoro::Task<> {
        done = co_await _guard(QStringLiteral("Changing ") + title, edit);
    };
    const QList<RunStep> steps { RunStep::edits };
    co_await _tracked(QStringLiteral("Changing ") + title, steps, guarded, retry);
    co_return done;
}

QCoro::Task<> WorkspaceController::_editPage(QString pageId, QString instruction, EditChoices choices)
{
    QPointer<WorkspaceController> alive(this);
    const QList<CodeFile> files = co_await readPageFiles(pageId);
    if (!alive)
        co_return;
    // Looked up again after the read; if the page left the plan, the thrown sentence becomes the
    // guard's toast.
    const PageSpec& page = _pageStill(pageId);
    PageSpec sent = page;
    // A tried list choice is shown to the AI on a copy rebuilt from the page's JSON, so the plan
    // itself stays unchanged until the choice is kept.
    if (choices.list) {
        sent = PageSpec::fromJson(page.toJson());
        sent.paging = choices.list->paging;
        sent.listFeatures = choices.list->features;
    }
    const PageEditResult answer = co_await ai().pageEdit(
        m_project, sent, files, instruction, choices.signInLayout, choices.authOptions);
    if (!alive)
        co_return;
    // The prompt is recorded and saved before review, so it stays even if the edit is later
    // discarded.
    m_project.addPrompt(QStringLiteral("PAGE-EDIT"), instruction, pageId);
    co_await _save();
    if (!alive)
        co_return;
    const Reviewable review = co_await _reviewable(pageId, files, answer);
    if (!alive)
        co_return;
    // For example, 2 changed files and 1 deletion make 3 and the message "Ready to review: 3
    // files."
    const qsizetype count = review.changes.size() + review.deletions.size();
    if (count > 0) {
        _say(ConversationId::page(pageId), _readyToReview(count));
        PendingEdit edit;
        edit.id = pageId;
        edit.explanation = answer.summary;
        edit.changes = review.changes;
        edit.deletions = review.deletions;
        edit.instruction = instruction;
        edit.list = choices.list;
        edit.signInLayout = choices.signInLayout;
        edit.authOptions = choices.authOptions;
        m_review.setPendingEdit(std::move(edit));
        co_return;
    }
    // Nothing to review: what the edit tried out is simply taken.
    if (choices.list)
        _keepListChoice(pageId, *choices.list);
    if (choices.signInLayout)
        _keepSignInLayout(*choices.signInLayout);
    if (choices.authOptions)
        co_await _keepAuthOptions(*choices.authOptions);
    // _keepAuthOptions waits, so the controller may be gone before the save.
    if (!alive)
        co_return;
    co_await _save();
    if (alive)
        _say(ConversationId::page(pageId),
            answer.summary.trimmed().isEmpty() ? QStringLiteral("The AI made no changes.") : answer.summary);
}

QCoro::Task<WorkspaceController::Reviewable> WorkspaceController::_reviewable(
    QString pageId, QList<CodeFile> sent, PageEditResult answer)
{
    const PageSpec* page = m_project.pageById(pageId);
    if (!page)
        co_return {};
    // Only files the page owns are compared. Deletions skip unowned files, the entry file, repeats
    // and the sign-in page's API file.
    auto compare
        = [folder = m_project.folder, page = *page, sent = std::move(sent), answer = std::move(answer)] {
              Reviewable review;
              review.changes = proposedChanges(
                  folder, sent, answer.files, [&page](const QString& path) { return page.owns(path); });
              for (const QString& path : answer.deletedFiles) {
                  if (!page.owns(path) || path == page.entryFile() || review.deletions.contains(path)
                      || (page.isSignIn() && path == page.apiFile()))
                      continue;
                  review.deletions.append(path);
              }
              return review;
          };
    co_return co_await offThread(std::move(compare));
}

QCoro::Task<> WorkspaceController::reviseEdit(QString text)
{
    const std::optional<PendingEdit> edit = pendingEdit();
    const QString trimmed = text.trimmed();
    // Nothing happens without a pending edit, with blank text or when its page is gone.
    if (!edit || trimmed.isEmpty() || !m_project.pageById(edit->id))
        co_return;
    m_review.setPendingEdit(std::nullopt);
    _say(ConversationId::page(edit->id), trimmed, true);
    // For example, "Add search" with "use a filter chip" becomes "Add search", a blank line, then
    // "A first attempt was rejected. Do it this way instead: use a filter chip".
    const QString instruction = edit->instruction.isEmpty() ? trimmed
                                                            : edit->instruction
            + QStringLiteral("\n\nA first attempt was rejected. Do it this way instead: ") + trimmed;
    co_await editPage(edit->id, instruction, false, { edit->list, edit->signInLayout, edit->authOptions });
}

QCoro::Task<> WorkspaceController::applyPendingEdit()
{
    if (!pendingEdit())
        co_return;
    // Set only when apply reaches its end, so a stale file or a deleted controller leaves -1 and
    // no success toast.
    int applied = -1;
    Action apply = [this, &applied]() -> QCoro::Task<> {
        QPointer<WorkspaceController> alive(this);
        // A copy, because the pending edit may be replaced during the waits below.
        const PendingEdit edit = *pendingEdit();
        QList<Write> writes;
        for (const FileChange& change : edit.changes) {
            // Owners come from the current plan: unticked changes and files no page owns now are
            // dropped.
            const PageSpec* owner = change.accepted ? ownerOf(change.path) : nullptr;
            if (owner)
                writes.append({ *owner, change.path, change.before, change.after, change.leftOut });
        }
        QList<Removal> removals;
        for (const QString& path : edit.deletions) {
            if (const PageSpec* owner = ownerOf(path))
                removals.append({ *owner, path });
        }
        // Nothing is written when a ticked file changed on disk since the proposal: the user
        // looks at it again first.
        auto work = [folder = m_project.folder, writes, removals] {
            QHash<QString, QString> changed;
            QStringList texts;
            for (const Write& write : writes) {
                const QString current = readProjectText(folder, write.path);
                texts.append(write.text());
                // A file conflicts only when it matches neither the proposal's base nor the text
                // about to be written, so a file that already holds the result still goes through.
                if (current != write.before && current != texts.last())
                    changed.insert(write.path, current);
            }
            // Returning here writes nothing at all, not even the files that did not change.
            if (!changed.isEmpty())
                return changed;
            for (qsizetype i = 0; i < writes.size(); ++i)
                PageFiles::write(folder, writes[i].owner, writes[i].path, texts[i]);
            for (const Removal& removal : removals)
                PageFiles::remove(folder, removal.owner, removal.path);
            return changed;
        };
        const QHash<QString, QString> changed = co_await offThread(std::move(work));
        if (!alive)
            co_return;
        if (!changed.isEmpty()) {
            // The serial check updates the bases only of the same proposal, never of a newer one
            // made meanwhile.
            if (pendingEdit() && pendingEdit()->serial == edit.serial)
                m_review.setChangeBases(changed);
            Toasts::info(QStringLiteral(
                "Some files changed after the AI proposed this edit. Look at them again before you accept."));
            co_return;
        }
        // The same serial check keeps a newer pending edit.
        if (pendingEdit() && pendingEdit()->serial == edit.serial)
            m_review.setPendingEdit(std::nullopt);
        if (edit.list && m_project.pageById(edit.id))
            _keepListChoice(edit.id, *edit.list);
        if (edit.signInLayout)
            _keepSignInLayout(*edit.signInLayout);
        if (edit.authOptions)
            co_await _keepAuthOptions(*edit.authOptions);
        if (!alive)
            co_return;
        bumpFilesRevision();
        if (m_project.scaffolded)
            co_await m_appFiles->rewriteRouter(m_project);
        if (!alive)
            co_return;
        co_await _save();
        // Counts written files only; deletions are not in the toast.
        applied = int(writes.size());
    };
    QPointer<WorkspaceController> self(this);
    if (!co_await _guard(QStringLiteral("Applying the AI edit"), apply) || !self || applied < 0)
        co_return;
    // 1 gives "Applied 1 file" and 3 gives "Applied 3 files".
    Toasts::success(QStringLiteral("Applied %1 file%2").arg(applied).arg(applied == 1 ? "" : "s"));
    co_await afterCodeChange();
}

} // namespace Velmora
