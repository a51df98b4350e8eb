/*
 * Handles hand edits to the plan's pages on WorkspaceController. Page ids come from titles:
 * slugify makes the base, freePageId keeps it off a reserved set and out of ids already in use,
 * and routes follow from ids. Adding, moving and spec changes save the project and then, once the
 * app is scaffolded, rewrite the router. Deleting removes the page's files on a worker thread
 * inside _guard, then clears a selection or pending edit that pointed at that page. After every
 * wait, a QPointer check ends the work if the controller is gone. Build problems are mapped to the
 * page whose files raised them, and the counts are cached in m_problemsByPage.
 */
#include "controllers/workspace_controller.h"
#include "core/off_thread.h"
#include "core/toasts.h"
#include "naming.h"
#include "services/page_files/page_files.h"

#include <QPointer>
#include <QSet>

// Changing the plan's pages by hand: adding, deleting, moving, their details and transitions, the
// sign-in screens and the accounts table they use.
namespace Velmora {

// Ids in this set are refused for pages: freePageId prefixes them with page_, and plannedId in the
// planning code replaces them.
bool WorkspaceController::isReservedPageId(const QString& id)
{
    static const QSet<QString> reserved { QStringLiteral("auth"), QStringLiteral("index"),
        QStringLiteral("core"), QStringLiteral("app"), QStringLiteral("login"), QStringLiteral("register"),
        QStringLiteral("uploads"), QStringLiteral("access"), QStringLiteral("forbidden"),
        QStringLiteral("splash") };
    return reserved.contains(id);
}

// Builds an id from a title: slugify it, prefix page_ when the result starts with a digit or is
// reserved, then append _2, _3 and so on until the id is not in taken. Example: if slugify yields
// login, that is reserved, so the base becomes page_login; if taken already holds page_login, the
// result is page_login_2.
QString WorkspaceController::freePageId(const QString& title, const QSet<QString>& taken)
{
    QString base = slugify(title);
    if (base.front().isDigit() || isReservedPageId(base))
        base.prepend(QStringLiteral("page_"));
    QString id = base;
    for (int n = 2; taken.contains(id); ++n)
        id = base + QLatin1Char('_') + QString::number(n);
    return id;
}

QString WorkspaceController::routeOf(const QString& pageId)
{
    // The id is copied before replace, because replace changes the string in place. Example:
    // page_login_2 becomes /page-login-2.
    return QLatin1Char('/') + QString(pageId).replace(QLatin1Char('_'), QLatin1Char('-'));
}

QString WorkspaceController::newPageId(const QString& title) const
{
    // Only ids from codePages() count as taken here.
    QSet<QString> taken;
    for (const PageSpec* page : m_project.codePages())
        taken.insert(page->id);
    return freePageId(title, taken);
}

// Clears the review's pending edit when its page id no longer resolves, so the review cannot point
// at a page that was deleted or planned away.
void WorkspaceController::dropEditOfMissingPage()
{
    const std::optional<PendingEdit>& edit = pendingEdit();
    if (edit && !m_project.pageById(edit->id))
        m_review.setPendingEdit(std::nullopt);
}

QCoro::Task<> WorkspaceController::addPage(
    QString purpose, PagePattern pattern, QStringList roles, bool showInMenu, QString title)
{
    PageSpec page;
    page.id = newPageId(title);
    page.title = title.trimmed();
    page.route = routeOf(page.id);
    page.purpose = purpose.trimmed();
    page.pattern = pattern;
    page.roles = roles;
    page.showInMenu = showInMenu;
    // The page is appended and saved before it is selected and written. page is a local copy, so
    // its id is still available after the awaits even if the list changes.
    m_project.pages.append(page);
    QPointer<WorkspaceController> alive(this);
    co_await _save();
    if (!alive)
        co_return;
    selectPage(page.id);
    co_await generatePage(page.id);
}

QCoro::Task<> WorkspaceController::deletePage(QString pageId)
{
    const PageSpec* page = m_project.pageById(pageId);
    // Unknown ids and sign-in pages are ignored. The removal is a deferred Action run by _guard,
    // so it looks the page up again by id instead of keeping this pointer.
    if (!page || page->isSignIn())
        co_return;
    Action remove = [this, pageId]() -> QCoro::Task<> {
        QPointer<WorkspaceController> alive(this);
        const PageSpec* found = m_project.pageById(pageId);
        if (!found)
            co_return;
        // The folder and the page are copied into the closure, so the worker thread reads no
        // project state while the UI thread keeps running.
        auto work = [folder = m_project.folder, page = *found] { PageFiles::removePage(folder, page); };
        co_await offThread(std::move(work));
        if (!alive)
            co_return;
        // The page leaves the list only after its files are gone, and only if the controller
        // survived the wait.
        m_project.pages.removeIf([&pageId](const PageSpec& candidate) { return candidate.id == pageId; });
        if (selectedPageId() == pageId) {
            m_viewState.setSelectedPageId(std::nullopt);
            showPlan();
        }
        dropEditOfMissingPage();
        bumpFilesRevision();
        // The router is rewritten only for a scaffolded app; the save comes after that rewrite.
        if (m_project.scaffolded)
            co_await m_appFiles->rewriteRouter(m_project);
        if (alive)
            co_await _save();
    };
    co_await _guard(QStringLiteral("Deleting ") + page->title, remove);
}

QCoro::Task<> WorkspaceController::movePage(QString pageId, int delta)
{
    const qsizetype index = [&] {
        for (qsizetype i = 0; i < m_project.pages.size(); ++i) {
            if (m_project.pages[i].id == pageId)
                return i;
        }
        return qsizetype(-1);
    }();
    if (index < 0)
        co_return;
    // The target is clamped to the list bounds, so moving the first page up or the last page down
    // does nothing. Example: with 5 pages, index 4 and delta +1 give clamp(5, 0, 4) = 4, which
    // equals the index, so the method returns.
    const qsizetype target = std::clamp<qsizetype>(index + delta, 0, m_project.pages.size() - 1);
    if (target == index)
        co_return;
    m_project.pages.move(index, target);
    co_await updatePageSpec();
}

// Saves, then rewrites the router of a scaffolded app, so the route order follows the page list.
QCoro::Task<> WorkspaceController::updatePageSpec()
{
    QPointer<WorkspaceController> alive(this);
    co_await _save();
    if (alive && m_project.scaffolded)
        co_await m_appFiles->rewriteRouter(m_project);
}

QCoro::Task<> WorkspaceController::changePageTransition(
    QString pageId, std::optional<AppTransition> transition)
{
    PageSpec* page = m_project.pageById(pageId);
    // An unchanged transition returns at once. Failures are reported with this method's own toast
    // instead of going through _guard. After a successful save, a scaffolded app gets a quiet hot
    // reload.
    if (!page || page->transition == transition)
        co_return;
    page->transition = transition;
    QPointer<WorkspaceController> alive(this);
    try {
        co_await _persist();
    } catch (const std::exception& e) {
        if (alive)
            Toasts::error(QStringLiteral("The transition was not saved"), QString::fromUtf8(e.what()));
        co_return;
    }
    if (!alive)
        co_return;
    Toasts::success(QStringLiteral("Saved"));
    if (m_project.scaffolded)
        co_await hotReload(true);
}

QCoro::Task<> WorkspaceController::resetSignIn()
{
    // Restores the default sign-in screens, then drops a pending edit on the auth page whose files
    // were just replaced, and persists. The success toast and afterCodeChange run only if _guard
    // reports success and the controller still exists.
    Action reset = [this]() -> QCoro::Task<> {
        QPointer<WorkspaceController> alive(this);
        co_await m_appFiles->resetSignIn(m_project);
        if (!alive)
            co_return;
        if (pendingEdit() && pendingEdit()->id == QLatin1String("auth"))
            m_review.setPendingEdit(std::nullopt);
        co_await _persist();
        if (alive)
            bumpFilesRevision();
    };
    QPointer<WorkspaceController> self(this);
    if (!co_await _guard(QStringLiteral("Resetting the authentication screens"), reset) || !self)
        co_return;
    Toasts::success(QStringLiteral("The default authentication screens are back"));
    co_await afterCodeChange();
}

QCoro::Task<> WorkspaceController::updateAuth(AuthInfo auth)
{
    Action save = [this, auth]() -> QCoro::Task<> {
        QPointer<WorkspaceController> alive(this);
        // The settings go to both the project and the schema draft before the save.
        m_project.auth = auth;
        m_schemaDraft.setDesignedAuth(auth);
        co_await _save();
        // The environment file names the table, and the sign-in options follow its columns.
        if (alive)
            co_await _writeAuthFiles();
    };
    QPointer<WorkspaceController> self(this);
    if (!co_await _guard(QStringLiteral("Saving the sign-in table"), save) || !self)
        co_return;
    // The toast asks for an API restart only when the app is scaffolded and the API is running.
    Toasts::success(m_project.scaffolded && apiRunning() ? QStringLiteral("Saved. Restart the API to use it.")
                                                         : QStringLiteral("Saved"));
}

QStringList WorkspaceController::pageFiles(const PageSpec& page) const
{
    return PageFiles::list(m_project.folder, page);
}

// Example: api/src/routes/orders.js and app/lib/features/orders/list.dart both give the id orders.
// Any other path, or a page that does not own the path, gives null.
const PageSpec* WorkspaceController::ownerOf(const QString& path) const
{
    // A page owns its route file and what is below its feature folder: the id is in the path,
    // so one look-up finds the only page that can own it.
    static const QString routes = QStringLiteral("api/src/routes/");
    static const QString features = QStringLiteral("app/lib/features/");
    QString id;
    if (path.startsWith(routes) && path.endsWith(QLatin1String(".js")))
        id = path.mid(routes.size(), path.size() - routes.size() - 3);
    else if (path.startsWith(features))
        id = path.mid(features.size()).section(QLatin1Char('/'), 0, 0);
    if (id.isEmpty())
        return nullptr;
    const PageSpec* page = m_project.pageById(id);
    return page && page->owns(path) ? page : nullptr;
}

const QHash<QString, WorkspaceController::PageProblems>& WorkspaceController::problemsByPage() const
{
    // The cached counts are returned as they are until something resets m_problemsByPage.
    if (m_problemsByPage)
        return *m_problemsByPage;
    QHash<QString, PageProblems> counts;
    if (const std::optional<BuildErrors>& errors = buildErrors()) {
        // Problems come in runs per file: look each file's owner up once.
        QHash<QString, const PageSpec*> owners;
        for (const Problem& problem : errors->problems) {
            auto owner = owners.find(problem.file);
            if (owner == owners.end())
                owner = owners.insert(problem.file, ownerOf(problem.file));
            if (!*owner)
                continue;
            PageProblems& page = counts[(*owner)->id];
            ++page.problems;
            if (problem.isError)
                ++page.errors;
        }
    }
    return m_problemsByPage.emplace(std::move(counts));
}

} // namespace Velmora
