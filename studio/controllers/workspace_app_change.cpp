/*
 * askApp turns the AI's answer into an AppChange held by m_review. carryOutAppChange reads it
 * back: a ticked, unasked schema step is sent to the Data screen and the call ends; a later call
 * adds the planned pages, generates them, edits existing ones and checks for errors as tracked run
 * steps. _editPages shares one EditQueue among up to kEditorsAtOnce editWorker coroutines. Their
 * collected file changes become a single app-wide PendingEdit for review. After each wait, a
 * QPointer check stops the work if the controller is gone.
 */
#include "controllers/workspace_controller.h"
#include "controllers/workspace_failures.h"
#include "core/toasts.h"

#include <QPointer>
#include <QSet>

#include <vector>

// App-wide changes: the AI's proposal of steps, carried out the database first, then new pages
// and edits of existing ones, four pages at a time.
namespace Velmora {

namespace {
// Upper bound on concurrent page edits: with 10 edit steps, 4 workers share the queue; with 2
// steps, only 2 workers start.
constexpr int kEditorsAtOnce = 4;
} // namespace

/// The page edits of one app-wide change, shared by its workers. They run on the UI thread and
/// interleave only at waits, so nothing here needs a lock.
struct WorkspaceController::EditQueue {
    QString instruction;
    // Steps not yet taken. Workers remove them from the front, and an empty list ends each
    // worker's loop.
    QList<AppChangeStep> steps;
    qsizetype total = 0;
    // Counts every step taken, including ones whose page is gone or whose edit failed, so the
    // label ends at "N of N".
    qsizetype done = 0;
    QList<FileChange> changes;
    QStringList deletions;
    QStringList summaries;
    QStringList failedTitles;
    // Pages with at least one change or deletion. The first of them in code-page order becomes the
    // pending edit's page.
    QSet<QString> changedPages;
    // Set only by a session-expiry error. It ends every worker's loop after its current step and
    // is rethrown by _editPages after saving.
    std::exception_ptr fatal;

    // Example: total 6 and done 2 give "Changing 6 pages (2 of 6 done)".
    QString label() const { return QStringLiteral("Changing %1 pages (%2 of %1 done)").arg(total).arg(done); }
};

QCoro::Task<> WorkspaceController::askApp(QString text)
{
    const QString instruction = text.trimmed();
    // A blank instruction does nothing; no message is added to the conversation.
    if (instruction.isEmpty())
        co_return;
    _say(ConversationId::app(), instruction, true);
    Action ask = [this, instruction]() -> QCoro::Task<> {
        QPointer<WorkspaceController> alive(this);
        const AppChangeResult answer = co_await ai().appChange(m_project, instruction);
        // The controller may be destroyed during the AI call; alive is then null and nothing on it
        // is touched.
        if (!alive)
            co_return;
        m_project.addPrompt(QStringLiteral("APP-CHANGE"), instruction);
        co_await _save();
        if (!alive)
            co_return;

        QList<AppChangeStep> steps;
        // The schema step goes first in the list and carries the SQL text as its detail.
        if (!answer.schema.trimmed().isEmpty())
            steps.append({ AppChangeKind::schema, std::nullopt, {}, answer.schema, {}, true });
        // Ids the AI made up go through the rules of a page added by hand.
        QSet<QString> taken;
        for (const PageSpec* page : m_project.codePages())
            taken.insert(page->id);
        for (PageSpec page : answer.addPages) {
            if (!PageSpec::isSafeId(page.id) || isReservedPageId(page.id) || taken.contains(page.id))
                page.id = freePageId(page.title.isEmpty() ? page.id : page.title, taken);
            if (page.route.isEmpty())
                page.route = routeOf(page.id);
            // Added pages start as planned; their code is written later by _generatePages.
            page.status = PageStatus::planned;
            taken.insert(page.id);
            const QString id = page.id;
            const QString purpose = page.purpose;
            steps.append({ AppChangeKind::addPage, std::move(page), id, purpose, {}, true });
        }
        for (const AppChangeEdit& edit : answer.editPages) {
            // Edits naming a page the project does not have are dropped without a message.
            if (m_project.pageById(edit.id))
                steps.append(
                    { AppChangeKind::editPage, std::nullopt, edit.id, edit.instruction, edit.purpose, true });
        }
        if (!answer.summary.trimmed().isEmpty())
            _say(ConversationId::app(), answer.summary);
        else
            _say(ConversationId::app(),
                steps.isEmpty()
                    ? QStringLiteral("Nothing needs to change.")
                    : QStringLiteral("Here is what would change. Untick anything you do not want."));
        // An empty proposal clears any earlier one rather than leaving it up for review.
        if (steps.isEmpty())
            m_review.setAppChange(std::nullopt);
        else
            m_review.setAppChange(AppChange { instruction, steps });
    };
    co_await _guard(QStringLiteral("Working out the change"), ask);
}

QCoro::Task<> WorkspaceController::carryOutAppChange()
{
    if (!appChange())
        co_return;
    if (isBusy()) {
        Toasts::info(QStringLiteral("Please wait: ") + busy());
        co_return;
    }
    AppChange change = *appChange();
    QPointer<WorkspaceController> alive(this);
    const AppChangeStep* schema = change.schemaStep();
    // First press with a ticked schema step: mark it asked, store that in the review, open the
    // Data screen with the SQL and stop. Pages are handled on a later press.
    if (schema && schema->ticked && !change.schemaAsked) {
        change.schemaAsked = true;
        m_review.setAppChange(change);
        _say(ConversationId::app(),
            QStringLiteral("First the database. Review the SQL on Data and apply it, then come back here and "
                           "press Continue."));
        showSchema();
        co_await askSchema(schema->detail);
        // When no SQL draft remains after askSchema, schemaAsked is reset so that the next press
        // asks again.
        if (alive && sqlDraft().isEmpty() && appChange()) {
            AppChange after = *appChange();
            after.schemaAsked = false;
            m_review.setAppChange(after);
        }
        co_return;
    }
    if (change.waitingForSchema()) {
        Toasts::info(QStringLiteral("Apply the SQL on Data first, or untick the database step."));
        co_return;
    }
    QList<PageSpec> added;
    QList<AppChangeStep> edits;
    for (const AppChangeStep& step : std::as_const(change.steps)) {
        if (!step.ticked)
            continue;
        if (step.kind == AppChangeKind::addPage && step.page)
            added.append(*step.page);
        else if (step.kind == AppChangeKind::editPage)
            edits.append(step);
    }
    // Nothing but the schema step, or nothing at all, is ticked: the proposal is dropped without
    // running anything.
    if (added.isEmpty() && edits.isEmpty()) {
        m_review.setAppChange(std::nullopt);
        co_return;
    }
    if (!m_project.scaffolded) {
        Toasts::info(QStringLiteral("Create the base app first."));
        co_return;
    }
    // A waiting pending edit blocks only page edits, because _editPages sets a new pending edit of
    // its own.
    if (!edits.isEmpty() && pendingEdit()) {
        Toasts::info(QStringLiteral("Review or discard the AI edit that is waiting first."));
        co_return;
    }
    // The proposal is cleared before the run starts, and nothing here restores it if the run
    // fails.
    m_review.setAppChange(std::nullopt);
    showPlan();

    // The run steps are listed in the order the carry action performs them; the check runs only
    // when pages were added.
    QList<RunStep> steps;
    if (!added.isEmpty())
        steps << RunStep::pages;
    if (!edits.isEmpty())
        steps << RunStep::edits;
    if (!added.isEmpty())
        steps << RunStep::check;
    const QString instruction = change.instruction;
    Action carry = [this, added, edits, instruction]() -> QCoro::Task<> {
        QPointer<WorkspaceController> alive(this);
        if (!added.isEmpty()) {
            QStringList collected;
            QSet<QString> tables;
            for (const TableInfo& table : std::as_const(m_project.tables))
                tables.insert(table.name);
            for (PageSpec page : added) {
                const bool routeTaken = std::any_of(m_project.pages.cbegin(), m_project.pages.cend(),
                    [&page](const PageSpec& other) { return other.route == page.route; });
                // A proposed page is skipped when its id or its route is already in the project.
                // Tables the project does not have are removed from the page.
                if (m_project.pageById(page.id) || routeTaken)
                    continue;
                page.tables.removeIf([&tables](const QString& name) { return !tables.contains(name); });
                collected.append(page.id);
                m_project.pages.append(std::move(page));
            }
            // The new pages are persisted before generation, so they remain as planned pages even
            // if writing them fails.
            bumpRevision();
            co_await _persist();
            if (!alive)
                co_return;
            Action write = [this, collected]() -> QCoro::Task<> { co_await _generatePages(collected); };
            co_await _step(RunStep::pages, write);
        }
        if (!edits.isEmpty() && alive) {
            Action edit
                = [this, instruction, edits]() -> QCoro::Task<> { co_await _editPages(instruction, edits); };
            co_await _step(RunStep::edits, edit);
        }
        if (!added.isEmpty() && alive) {
            Action check = [this]() -> QCoro::Task<> { co_await checkForErrors(true); };
            co_await _step(RunStep::check, check);
        }
    };
    Action guarded
        = [this, carry]() -> QCoro::Task<> { co_await _guard(QStringLiteral("Changing the app"), carry); };
    co_await _tracked(QStringLiteral("Changing ") + appTitle(), steps, guarded);
    // An app-wide pending edit left by the run has its page selected so that its review shows.
    if (alive && pendingEdit() && pendingEdit()->appWide)
        selectPage(pendingEdit()->id);
}

QCoro::Task<> WorkspaceController::_editPages(QString instruction, QList<AppChangeStep> steps)
{
    // Shared by every worker, so the queue lives until the last of them finishes.
    auto queue = std::make_shared<EditQueue>();
    queue->instruction = instruction;
    queue->steps = steps;
    queue->total = steps.size();
    setBusy(queue->label());
    QPointer<WorkspaceController> alive(this);
    std::vector<QCoro::Task<>> workers;
    // Fewer steps than kEditorsAtOnce start fewer workers; zero steps start none.
    for (qsizetype i = 0; i < std::min<qsizetype>(kEditorsAtOnce, queue->total); ++i)
        workers.push_back(editWorker(queue));
    // Awaiting each worker in turn waits for all of them; they interleave only at their own waits.
    for (QCoro::Task<>& worker : workers)
        co_await std::move(worker);
    if (!alive)
        co_return;

    // Saved before any fatal error is rethrown, so purposes and prompts from finished steps are
    // kept.
    co_await _persist();
    if (queue->fatal)
        std::rethrow_exception(queue->fatal);
    if (!alive)
        co_return;
    if (!queue->failedTitles.isEmpty())
        Toasts::error(QStringLiteral("Some pages could not be changed"),
            queue->failedTitles.join(QStringLiteral(", ")));

    const QString explanation = queue->summaries.join(QStringLiteral("\n\n"));
    // With nothing to review, the summaries are still said, including those of pages whose plan
    // was only updated.
    if (queue->changes.isEmpty() && queue->deletions.isEmpty()) {
        _say(ConversationId::app(),
            explanation.isEmpty() ? QStringLiteral("The AI made no changes to the existing pages.")
                                  : explanation);
        co_return;
    }
    _say(ConversationId::app(),
        (explanation + QStringLiteral("\n\nThe changes are waiting for your review.")).trimmed());
    PendingEdit edit;
    for (const PageSpec* page : m_project.codePages()) {
        if (queue->changedPages.contains(page->id)) {
            edit.id = page->id;
            break;
        }
    }
    edit.explanation = explanation;
    edit.changes = queue->changes;
    edit.deletions = queue->deletions;
    edit.instruction = instruction;
    edit.appWide = true;
    m_review.setPendingEdit(std::move(edit));
}

QCoro::Task<> WorkspaceController::editWorker(std::shared_ptr<EditQueue> queue)
{
    QPointer<WorkspaceController> alive(this);
    while (alive && !queue->steps.isEmpty() && !queue->fatal) {
        // Copied, because the shared list changes while this worker waits.
        const AppChangeStep step = queue->steps.takeFirst();
        // A step whose page no longer exists is only counted.
        if (PageSpec* page = m_project.pageById(step.target)) {
            if (!step.purpose.isEmpty())
                page->purpose = step.purpose;
            const QString id = page->id;
            const QString title = page->title;
            // Only generated pages have code to edit. For other pages, the instruction is appended
            // to the purpose when the step brings no new purpose.
            if (page->status == PageStatus::generated) {
                std::exception_ptr error;
                try {
                    const QList<CodeFile> files = co_await readPageFiles(id);
                    if (!alive)
                        co_return;
                    const PageEditResult answer
                        = co_await ai().pageEdit(m_project, _pageStill(id), files, step.detail);
                    if (!alive)
                        co_return;
                    m_project.addPrompt(QStringLiteral("PAGE-EDIT"), step.detail, id);
                    const Reviewable review = co_await _reviewable(id, files, answer);
                    if (!alive)
                        co_return;
                    queue->changes.append(review.changes);
                    queue->deletions.append(review.deletions);
                    if (!review.changes.isEmpty() || !review.deletions.isEmpty())
                        queue->changedPages.insert(id);
                    if (!answer.summary.trimmed().isEmpty())
                        queue->summaries.append(title + QStringLiteral(": ") + answer.summary.trimmed());
                    _say(ConversationId::page(id), step.detail, true);
                    _say(ConversationId::page(id),
                        _readyToReview(review.changes.size() + review.deletions.size()));
                } catch (...) {
                    error = std::current_exception();
                }
                if (!alive)
                    co_return;
                if (error) {
                    queue->failedTitles.append(title);
                    // Session expiry is the only error that stops every worker.
                    if (isSessionExpired(error))
                        queue->fatal = error;
                }
            } else {
                if (step.purpose.isEmpty())
                    page->purpose = (page->purpose + QStringLiteral("\n\n") + step.detail).trimmed();
                queue->summaries.append(
                    title + QStringLiteral(": not written yet, so its plan was updated."));
            }
        }
        ++queue->done;
        setBusy(queue->label());
    }
}

} // namespace Velmora
