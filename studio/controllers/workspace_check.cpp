/*
 * Runs the build check of the generated app and hands what it found to the AI for a fix. showCheck
 * and checkForErrors start _check, which repeats BuildErrors::check as long as a quiet request
 * arrived during a pass, then stores the result and the time in m_check. fixWithAi keeps only
 * fixable files and nests its work: _tracked makes the run, _guard takes the fix label, _step
 * marks the edits step, and _fix does the work. _fix reads the files and their pages' other files
 * off the GUI thread and asks the AI. It keeps only answers in files those pages own and leaves
 * them as a pending edit to review.
 */
#include "controllers/proposed_changes.h"
#include "controllers/workspace_controller.h"
#include "core/detach.h"
#include "core/off_thread.h"
#include "core/toasts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

// The build check of the generated app, and the AI's fix of what it found.
namespace Velmora {

namespace {

// Busy label of a check. checkForErrors compares m_busy with it to tell whether its own label is
// still the one showing.
const QString kCheckLabel = QStringLiteral("Checking the app for errors");
const QString kFixLabel = QStringLiteral("Fixing errors");

} // namespace

void WorkspaceController::showCheck()
{
    // The view switches first. A check starts only when no result is stored yet, so coming back
    // keeps the earlier result.
    m_viewState.setView(WorkspaceView::check);
    if (!buildErrors())
        detach([](QPointer<WorkspaceController> self) -> QCoro::Task<> {
            // The detached task may run after the controller is gone, hence the QPointer test.
            if (self)
                co_await self->checkForErrors(true);
        }(this));
}

QCoro::Task<BuildErrors> WorkspaceController::_check()
{
    QPointer<WorkspaceController> alive(this);
    m_check.setRunning(true);
    BuildErrors result;
    try {
        // The again flag is cleared before each pass, so any number of quiet requests during one
        // pass cause exactly one more pass. The loop also ends once the controller is deleted or
        // closing.
        do {
            m_check.setAgain(false);
            result = co_await BuildErrors::check(m_project.apiDir(), m_project.appDir(), &m_check.stopper());
        } while (alive && m_check.again() && !m_closing);
    } catch (...) {
        // On failure the flags are reset only if the controller still exists, and no result or
        // time is stored. The exception then goes on to the caller.
        if (alive) {
            m_check.setAgain(false);
            m_check.setRunning(false);
        }
        throw;
    }
    if (alive) {
        m_check.setCheckedAt(Timestamp::now());
        m_check.setBuildErrors(result);
        m_check.setRunning(false);
    }
    co_return result;
}

QCoro::Task<std::optional<BuildErrors>> WorkspaceController::checkForErrors(bool quiet)
{
    if (!m_project.scaffolded) {
        if (!quiet)
            Toasts::info(QStringLiteral("Create the base app first."));
        co_return std::nullopt;
    }
    if (m_check.running()) {
        // A change landed while the files were being checked: the check runs once more.
        if (quiet)
            m_check.setAgain(true);
        else
            Toasts::info(QStringLiteral("Please wait: ") + (m_busy.isEmpty() ? kCheckLabel : m_busy));
        co_return std::nullopt;
    }
    QPointer<WorkspaceController> self(this);
    std::optional<BuildErrors> result;
    Action work = [this, &result]() -> QCoro::Task<> { result = co_await _check(); };
    if (quiet && isBusy()) {
        // Asked for by a flow that holds the busy label (writing pages, an app change): the
        // check shows as that flow's progress, and a failure is reported like the guard does.
        const QString before = m_busy;
        setBusy(kCheckLabel);
        std::exception_ptr error;
        try {
            co_await work();
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return std::nullopt;
        // The flow's own label comes back only if nothing replaced ours in the meantime.
        if (m_busy == kCheckLabel)
            setBusy(before);
        if (error) {
            if (!m_closing)
                showFailure(kCheckLabel, error);
            co_return std::nullopt;
        }
    } else if (!co_await _guard(kCheckLabel, work) || !self) {
        co_return std::nullopt;
    }
    // Only a check the user asked for shows a success toast. Example: no errors and 3 problems
    // gives "No errors, 3 warnings".
    if (!quiet && result && !result->hasErrors()) {
        const qsizetype warnings = result->problems.size();
        Toasts::success(warnings > 0 ? QStringLiteral("No errors, %1 warnings").arg(warnings)
                                     : QStringLiteral("No problems found"));
    }
    co_return result;
}

void WorkspaceController::openProblem(const Problem& problem)
{
    const PageSpec* owner = ownerOf(problem.file);
    // A problem in a file no page owns cannot be opened and is ignored.
    if (!owner)
        return;
    const QString id = owner->id;
    // Opening the same problem again reveals it again: the code view hears a change each time.
    m_check.setOpenedProblem(std::nullopt);
    m_check.setOpenedProblem(problem);
    selectPage(id);
}

QCoro::Task<> WorkspaceController::fixWithAi(BuildErrors result, std::optional<QStringList> onlyFiles)
{
    QSet<QString> only;
    // An explicit empty onlyFiles lets no file through, so it ends in the error toast below.
    if (onlyFiles)
        only = QSet<QString>(onlyFiles->cbegin(), onlyFiles->cend());
    QStringList files;
    for (const QString& file : std::as_const(result.files)) {
        if (isFixable(file) && (!onlyFiles || only.contains(file)))
            files.append(file);
    }
    if (files.isEmpty()) {
        Toasts::error(QStringLiteral("Nothing Velmora can fix"),
            QStringLiteral("The errors are not in page files. Check the scaffold files by hand."));
        co_return;
    }
    QPointer<WorkspaceController> self(this);
    // Retrying the run repeats the same call with the same result and subset, unless the
    // controller is gone.
    BuildRun::Retry retry = [self, result, onlyFiles]() -> QCoro::Task<> {
        if (self)
            co_await self->fixWithAi(result, onlyFiles);
    };
    Action fix = [this, result, files]() -> QCoro::Task<> {
        Action step = [this, result, files]() -> QCoro::Task<> { co_await _fix(result, files); };
        co_await _step(RunStep::edits, step);
    };
    Action guarded = [this, fix]() -> QCoro::Task<> { co_await _guard(kFixLabel, fix); };
    const QList<RunStep> steps { RunStep::edits };
    // _tracked turns the request away while any flow is busy. Otherwise _guard holds kFixLabel
    // while _step marks the edits step active, then done or failed, around _fix.
    co_await _tracked(kFixLabel, steps, guarded, retry);
}

QCoro::Task<> WorkspaceController::_fix(BuildErrors result, QStringList files)
{
    QPointer<WorkspaceController> alive(this);
    // The files with everything else their pages own, pages in order of first appearance.
    QStringList paths;
    QSet<QString> listed;
    QStringList pageIds;
    QHash<QString, PageSpec> pages;
    for (const QString& file : std::as_const(files)) {
        // Pages are kept in order of first appearance. Example: a (page P), b (page Q), c (page P)
        // gives pageIds [P, Q].
        if (const PageSpec* owner = ownerOf(file); owner && !pages.contains(owner->id)) {
            pageIds.append(owner->id);
            pages.insert(owner->id, *owner);
        }
    }
    for (const QString& file : std::as_const(files)) {
        if (!listed.contains(file)) {
            listed.insert(file);
            paths.append(file);
        }
    }
    // The other files of each page come after the given files, so paths is [a, b, c], then the
    // rest of P's files, then the rest of Q's, with no file twice.
    for (const QString& id : std::as_const(pageIds)) {
        for (const QString& file : pageFiles(pages.value(id))) {
            if (!listed.contains(file)) {
                listed.insert(file);
                paths.append(file);
            }
        }
    }
    // Copies of folder and paths go to the worker thread, since the controller may be deleted
    // while it reads.
    auto read = [folder = m_project.folder, paths] {
        QList<CodeFile> sent;
        for (const QString& path : paths)
            sent.append({ path, readProjectText(folder, path) });
        return sent;
    };
    const QList<CodeFile> sent = co_await offThread(std::move(read));
    if (!alive)
        co_return;

    // The log without the project folder's path, however its separators were written.
    QString log = result.log;
    const QString folder = m_project.folder;
    log.remove(folder + QLatin1Char('/'));
    // Example: with folder C:\work\app, this removes "C:/work/app/", so "C:/work/app/lib/x.dart"
    // becomes "lib/x.dart".
    log.remove(QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/')) + QLatin1Char('/'));

    const BuildFixResult answer = co_await ai().buildFix(m_project, sent, log);
    if (!alive)
        co_return;
    // Only the first 300 characters of the cleaned log are stored as the prompt.
    m_project.addPrompt(QStringLiteral("BUILD-FIX"), log.size() > 300 ? log.left(300) : log);
    co_await _save();
    if (!alive)
        co_return;

    // Only files of the pages being fixed are taken, each by the page's own rule of what it owns.
    auto compare = [folder, pageIds, pages, sent, answer] {
        return proposedChanges(folder, sent, answer.files, [&](const QString& path) {
            return std::any_of(pageIds.cbegin(), pageIds.cend(),
                [&](const QString& id) { return pages.value(id).owns(path); });
        });
    };
    const QList<FileChange> changes = co_await offThread(std::move(compare));
    if (!alive)
        co_return;

    // The unfixable note is shown even when some changes were proposed.
    if (answer.unfixable && !answer.unfixable->trimmed().isEmpty())
        Toasts::error(QStringLiteral("Some errors need a manual fix"), *answer.unfixable);
    if (changes.isEmpty()) {
        Toasts::info(answer.explanation.trimmed().isEmpty()
                ? QStringLiteral("The AI found nothing to change.")
                : answer.explanation);
        co_return;
    }
    // The whole edit is filed under the page owning the first change, and that page is selected.
    // If no page owns it, nothing is proposed.
    const PageSpec* owner = ownerOf(changes.first().path);
    if (!owner)
        co_return;
    const QString pageId = owner->id;
    _say(ConversationId::page(pageId),
        QStringLiteral("Proposed a fix for the errors. ") + _readyToReview(changes.size()));
    PendingEdit edit;
    edit.id = pageId;
    edit.explanation = answer.explanation;
    edit.changes = changes;
    m_review.setPendingEdit(std::move(edit));
    selectPage(pageId);
}

} // namespace Velmora
