/*
 * Plans the app's pages with the AI and writes their code. planPages, generatePage and generateAll
 * each wrap their work in _tracked, _guard and _step, with a retry closure that holds only a
 * QPointer. _plan merges the AI's answer into the project, keeping generated pages and filling in
 * only the look settings that are unset. Writing several pages uses one shared WriteQueue drained
 * by up to four writeWorker coroutines. _generate marks each page generating and then generated or
 * failed, persists, and rethrows the failure so the worker can record it.
 */
#include "controllers/workspace_controller.h"
#include "controllers/workspace_failures.h"
#include "core/off_thread.h"
#include "core/toasts.h"
#include "services/page_files/page_files.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <vector>

// Planning the pages and writing them with the AI.
namespace Velmora {

namespace {

// At most this many writeWorker coroutines are started, and fewer when there are fewer pages.
constexpr int kWritersAtOnce = 4;

/// The pages one `_generatePages` writes, shared by its workers. They run on the UI thread and
/// interleave only at waits, so nothing here needs a lock.
struct WriteQueue {
    QStringList ids;
    qsizetype total = 0;
    qsizetype done = 0;
    QStringList failedTitles;
    std::exception_ptr fatal; // an expired session: no worker takes another page

    // %1 is total and %2 is done. Example: total 7 and done 3 give "Writing 7 pages (3 of 7
    // done)".
    QString label() const { return QStringLiteral("Writing %1 pages (%2 of %1 done)").arg(total).arg(done); }
};

/// Takes pages off the queue and writes them until it is empty or the session has expired.
QCoro::Task<> writeWorker(QPointer<WorkspaceController> workspace, std::shared_ptr<WriteQueue> queue)
{
    // A worker stops when the controller is gone, the queue is empty, or any worker has recorded
    // an expired session. A page already taken is still finished.
    while (workspace && !queue->ids.isEmpty() && !queue->fatal) {
        const QString id = queue->ids.takeFirst();
        const PageSpec* page = workspace->project().pageById(id);
        // The title is read before the write so a failure can still be named; a page missing from
        // the plan falls back to its id.
        const QString title = page ? page->title : id;
        std::exception_ptr error;
        try {
            co_await workspace->_generate(id);
        } catch (...) {
            error = std::current_exception();
        }
        if (!workspace)
            co_return;
        // An ordinary failure only adds the title. An expired session also sets fatal, which stops
        // every worker before its next page.
        if (error) {
            queue->failedTitles.append(title);
            if (isSessionExpired(error))
                queue->fatal = error;
        }
        // done counts failed pages too, so the label always reaches total.
        ++queue->done;
        workspace->setBusy(queue->label());
    }
}

/// The id a planned page gets: its own when it is a safe, free name; else the id a page added
/// by hand with its title would get. `taken` holds the ids given so far.
QString plannedId(const PageSpec& page, const QSet<QString>& taken)
{
    // Example: the AI id login is reserved, so a page titled Sign in gets its id from freePageId,
    // which slugifies Sign in.
    if (PageSpec::isSafeId(page.id) && !WorkspaceController::isReservedPageId(page.id)
        && !taken.contains(page.id))
        return page.id;
    // An empty title falls back to the AI's id as the text to slugify.
    return WorkspaceController::freePageId(page.title.isEmpty() ? page.id : page.title, taken);
}

} // namespace

QString WorkspaceController::appTitle() const
{
    return m_project.appName.isEmpty() ? m_project.name : m_project.appName;
}

QCoro::Task<> WorkspaceController::planPages()
{
    QPointer<WorkspaceController> self(this);
    // The retry holds only a QPointer, so a retry after the controller is gone does nothing.
    BuildRun::Retry retry = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->planPages();
    };
    Action plan = [this]() -> QCoro::Task<> {
        Action step = [this]() -> QCoro::Task<> { co_await _plan(true); };
        co_await _step(RunStep::plan, step);
    };
    Action guarded
        = [this, plan]() -> QCoro::Task<> { co_await _guard(QStringLiteral("Planning the pages"), plan); };
    const QList<RunStep> steps { RunStep::plan };
    co_await _tracked(QStringLiteral("Planning ") + appTitle(), steps, guarded, retry);
}

QCoro::Task<> WorkspaceController::_plan(bool persist)
{
    QPointer<WorkspaceController> alive(this);
    // The answer is checked before anything changes, so a rejected plan leaves the project as it
    // was.
    const PlanResult answer = co_await ai().appPlan(m_project);
    if (!alive)
        co_return;
    // A plan of nothing would drop every page, written ones included.
    if (answer.pages.isEmpty())
        throw std::runtime_error(
            "The AI answered without any pages, so the plan stays as it was. Try again.");
    // The prompt is recorded only after the answer has been accepted.
    m_project.addPrompt(QStringLiteral("APP-PLAN"), m_project.conceptText);

    // Snapshot by id, used to keep generated pages and to carry old transitions over.
    QHash<QString, PageSpec> current;
    for (const PageSpec& page : std::as_const(m_project.pages))
        current.insert(page.id, page);

    m_project.appName = answer.appName;
    m_project.roles = answer.roles;
    bool lookChanged = false;
    // Look settings the project already has are kept, and only unset ones take the AI's value.
    // lookChanged is set only for the seed color or the UI style, and it is what makes branding be
    // rewritten; navLayout and signInLayout do not set it.
    if (m_project.seedColor.isEmpty() && !answer.seedColor.isEmpty()) {
        m_project.seedColor = answer.seedColor;
        lookChanged = true;
    }
    if (!m_project.navLayout && answer.navLayout)
        m_project.navLayout = answer.navLayout;
    if (!m_project.uiStyle && answer.uiStyle) {
        m_project.uiStyle = answer.uiStyle;
        lookChanged = true;
    }
    if (!m_project.signInLayout)
        m_project.signInLayout = answer.signInLayout;

    // The sign-in page is replaced only when the AI gave one and the current sign-in is absent or
    // still has the default purpose, so a customized sign-in stays.
    if (!answer.signIn.isEmpty()
        && (!m_project.signIn || m_project.signIn->purpose == PageSpec::signIn().purpose))
        m_project.signIn = PageSpec::signIn(PageStatus::planned, answer.signIn);

    // Written pages stay as they are; the rest is the AI's new plan. Ids the AI made up go
    // through the rules of a page added by hand, so none can name a file it must not own.
    QList<PageSpec> pages;
    QSet<QString> taken;
    // The sign-in id is taken first, so no planned page can take it.
    if (m_project.signIn)
        taken.insert(m_project.signIn->id);
    for (PageSpec planned : answer.pages) {
        // Duplicates from the AI are separated: if two planned pages both slug to dashboard, the
        // second becomes dashboard_2.
        planned.id = plannedId(planned, taken);
        taken.insert(planned.id);
        const auto before = current.constFind(planned.id);
        // A page already generated keeps its whole previous spec and the AI's version is dropped.
        // Any other page takes the new spec as planned, and keeps its old transition when the AI
        // gave none.
        if (before != current.cend() && before->status == PageStatus::generated) {
            pages.append(*before);
            continue;
        }
        planned.status = PageStatus::planned;
        if (planned.route.isEmpty())
            planned.route = routeOf(planned.id);
        if (!planned.transition && before != current.cend())
            planned.transition = before->transition;
        pages.append(std::move(planned));
    }
    // Pages the AI left out are gone, generated ones included; dropEditOfMissingPage then clears
    // an edit on any of them.
    m_project.pages = std::move(pages);
    dropEditOfMissingPage();
    bumpRevision();

    // With persist false the merge stays in memory only.
    if (!persist)
        co_return;
    if (lookChanged && m_project.scaffolded)
        co_await m_appFiles->writeBranding(m_project);
    if (alive)
        co_await _persist();
}

QCoro::Task<> WorkspaceController::generatePage(QString pageId)
{
    const PageSpec* page = m_project.pageById(pageId);
    if (!page)
        co_return;
    if (!m_project.scaffolded) {
        Toasts::info(QStringLiteral("Create the base app first."));
        co_return;
    }
    // The title is copied now, because this pointer may not survive later changes to the page
    // list.
    const QString title = page->title;
    QPointer<WorkspaceController> self(this);
    BuildRun::Retry retry = [self, pageId]() -> QCoro::Task<> {
        if (self)
            co_await self->generatePage(pageId);
    };
    Action write = [this, pageId]() -> QCoro::Task<> {
        // The run is shown just this one page before the write starts.
        if (m_run) {
            m_run->pages = QStringList { pageId };
            Q_EMIT runChanged();
        }
        co_await _generate(pageId);
    };
    Action guarded = [this, title, write]() -> QCoro::Task<> {
        Action step = [this, write]() -> QCoro::Task<> { co_await _step(RunStep::pages, write); };
        co_await _guard(QStringLiteral("Writing ") + title, step);
    };
    const QList<RunStep> steps { RunStep::pages };
    co_await _tracked(QStringLiteral("Writing ") + title, steps, guarded, retry);
}

QCoro::Task<> WorkspaceController::generateAll()
{
    if (!m_project.scaffolded) {
        Toasts::info(QStringLiteral("Create the base app first."));
        co_return;
    }
    QPointer<WorkspaceController> self(this);
    BuildRun::Retry retry = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->generateAll();
    };
    Action writeAll = [this]() -> QCoro::Task<> { co_await _writePagesThenCheck(); };
    Action guarded
        = [this, writeAll]() -> QCoro::Task<> { co_await _guard(QStringLiteral("Writing pages"), writeAll); };
    const QList<RunStep> steps { RunStep::pages, RunStep::check };
    co_await _tracked(QStringLiteral("Writing the pages"), steps, guarded, retry);
}

QCoro::Task<> WorkspaceController::_writePagesThenCheck()
{
    QPointer<WorkspaceController> alive(this);
    bool written = false;
    // written is a local captured by reference; the step completes before this frame goes on.
    Action pages = [this, &written]() -> QCoro::Task<> { written = co_await _generatePages(); };
    co_await _step(RunStep::pages, pages);
    // The check runs only when at least one page was a candidate for writing.
    if (!alive || !written)
        co_return;
    Action check = [this]() -> QCoro::Task<> { co_await checkForErrors(true); };
    co_await _step(RunStep::check, check);
}

PageSpec& WorkspaceController::_pageStill(const QString& pageId)
{
    PageSpec* page = m_project.pageById(pageId);
    if (!page)
        throw std::runtime_error("This page left the plan while the AI worked on it.");
    return *page;
}

// With ids given, keeps those that exist, are not generated yet, and are not repeated; without
// ids, takes every code page not generated yet. Returns false when nothing is left. Otherwise it
// returns true, even if some pages failed.
QCoro::Task<bool> WorkspaceController::_generatePages(std::optional<QStringList> pageIds)
{
    QStringList candidates;
    if (pageIds) {
        for (const QString& id : std::as_const(*pageIds)) {
            const PageSpec* page = m_project.pageById(id);
            if (page && page->status != PageStatus::generated && !candidates.contains(id))
                candidates.append(id);
        }
    } else {
        for (const PageSpec* page : m_project.codePages()) {
            if (page->status != PageStatus::generated)
                candidates.append(page->id);
        }
    }
    if (candidates.isEmpty())
        co_return false;
    if (m_run) {
        m_run->pages = candidates;
        Q_EMIT runChanged();
    }

    auto queue = std::make_shared<WriteQueue>();
    queue->ids = candidates;
    queue->total = candidates.size();
    setBusy(queue->label());
    QPointer<WorkspaceController> alive(this);
    std::vector<QCoro::Task<>> workers;
    // Example: 10 candidates start 4 workers, and 2 candidates start 2.
    for (qsizetype i = 0; i < std::min<qsizetype>(kWritersAtOnce, queue->total); ++i)
        workers.push_back(writeWorker(alive, queue));
    // Waits for every worker before the outcome is judged.
    for (QCoro::Task<>& worker : workers)
        co_await std::move(worker);

    // An expired session becomes the failure of the whole call, so the caller's guard sees it.
    // Other failures are summed up in one toast.
    if (queue->fatal)
        std::rethrow_exception(queue->fatal);
    if (!alive)
        co_return true;
    if (!queue->failedTitles.isEmpty())
        Toasts::error(QStringLiteral("Some pages failed"), queue->failedTitles.join(QStringLiteral(", ")));
    else
        Toasts::success(QStringLiteral("All %1 pages written").arg(queue->total));
    co_return true;
}

// After each wait it checks that the controller is alive and fetches the page again, because the
// list can change meanwhile. If the page was removed, _pageStill throws and no status is set. The
// project is persisted on both paths, and the error is rethrown afterwards.
QCoro::Task<> WorkspaceController::_generate(QString pageId)
{
    QPointer<WorkspaceController> alive(this);
    PageSpec* page = m_project.pageById(pageId);
    if (!page)
        throw std::runtime_error("This page is no longer in the plan.");
    page->status = PageStatus::generating;
    bumpRevision();

    std::exception_ptr error;
    try {
        const PageCodeResult answer = co_await ai().pageCode(m_project, *page);
        if (!alive)
            co_return;
        co_await _writeCodeFiles(pageId, answer.files);
        if (!alive)
            co_return;
        page = &_pageStill(pageId);
        page->status = PageStatus::generated;
        page->notes = answer.notes;
        m_project.addPrompt(QStringLiteral("PAGE-CODE"), page->purpose, pageId);
        _say(ConversationId::page(pageId),
            answer.notes.trimmed().isEmpty() ? QStringLiteral("Wrote ") + page->title + QLatin1Char('.')
                                             : answer.notes);
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive)
        co_return;
    if (error) {
        if (PageSpec* failed = m_project.pageById(pageId)) {
            failed->status = PageStatus::failed;
            failed->notes = failureText(error);
        }
    }
    co_await _persist();
    if (alive)
        bumpFilesRevision();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> WorkspaceController::_writeCodeFiles(QString pageId, QList<CodeFile> files)
{
    const PageSpec* page = m_project.pageById(pageId);
    if (!page)
        co_return;
    // Only files the page owns are written; the other files in the answer are skipped. The folder,
    // the page and the files are copied into the closure for the worker thread.
    auto write = [folder = m_project.folder, owner = *page, files = std::move(files)] {
        for (const CodeFile& file : files) {
            if (owner.owns(file.path))
                PageFiles::write(folder, owner, file.path, file.content);
        }
    };
    co_await offThread(std::move(write));
}

} // namespace Velmora
