/*
 * Holds the workspace's life cycle, its observable state and the machinery the other workspace
 * files run their flows through. _guard lets one flow at a time hold the busy label and turns its
 * exceptions into toasts. _tracked wraps a flow in a BuildRun whose steps _step and _mark advance.
 * FlowScope counts running flows so that close() can put off deletion until the last flow ends.
 * Saves bump the revision, which also clears the cached problem counts per page.
 */
#include "controllers/workspace_controller.h"

#include "controllers/session_controller.h"
#include "core/detach.h"
#include "core/observable.h"
#include "core/off_thread.h"
#include "core/registry.h"
#include "core/toasts.h"
#include "io_utils.h"
#include "navigation.h"
#include "services/scaffold/scaffold_exception.h"

#include <QFile>
#include <QPointer>

namespace Velmora {

namespace {
// Only the last 600 characters of a scaffold failure's output are shown.
constexpr qsizetype kScaffoldOutputShown = 600;
} // namespace

/// Keeps the controller alive for the flow: close() deletes it only once no flow is running.
class WorkspaceController::FlowScope {
public:
    explicit FlowScope(WorkspaceController* controller)
        : m_controller(controller)
    {
        // While any flow holds a FlowScope the count stays above zero. The destructor runs as the
        // flow's coroutine ends, and after the last one a pending close deletes the controller.
        ++m_controller->m_flows;
    }
    ~FlowScope()
    {
        --m_controller->m_flows;
        m_controller->flowEnded();
    }
    FlowScope(const FlowScope&) = delete;
    FlowScope& operator=(const FlowScope&) = delete;

private:
    WorkspaceController* m_controller;
};

WorkspaceController::WorkspaceController(
    VelmoraProject project, bool designOnOpen, bool seedOnApply, QObject* parent)
    : QObject(parent)
    , m_project(std::move(project))
    , m_aiLog(m_project.folder)
    , m_appFiles(AppFiles::scaffold())
    , m_designOnOpen(designOnOpen)
    , m_seedOnApply(seedOnApply)
{
    // The counts follow the check result and the plan (which owns which file).
    const auto forget = [this] { m_problemsByPage.reset(); };
    connect(&m_check, &CheckState::changed, this, forget);
    connect(this, &WorkspaceController::revisionChanged, this, forget);
}

WorkspaceController::~WorkspaceController() = default;

// Life cycle --------------------------------------------------------------------------------------

void WorkspaceController::onInit()
{
    // No tables or no base app starts at the schema. Otherwise the first page opens, or the plan
    // when there are no pages.
    if (m_project.tables.isEmpty() || !m_project.scaffolded)
        showSchema();
    else if (!m_project.pages.isEmpty())
        selectPage(m_project.pages.front().id);
    else
        showPlan();
}

void WorkspaceController::onReady()
{
    // Both run as flows of their own: each takes the busy label in turn.
    detach([](QPointer<WorkspaceController> self) -> QCoro::Task<> {
        // self is tested again before each step, since either step may outlast the controller.
        if (self && self->m_designOnOpen && self->m_project.tables.isEmpty())
            co_await self->askSchema(QString());
        if (self && self->m_project.scaffolded && self->m_project.scaffoldVersion < kScaffoldVersion)
            co_await self->_upgradeScaffold();
    }(this));
}

void WorkspaceController::onClose()
{
    // Sets m_closing so that check loops and failure toasts stop. Stopping the check, the AI calls
    // and the app-file work lets running flows end.
    m_closing = true;
    m_check.stopper().stop();
    if (m_ai)
        m_ai->cancel();
    m_appFiles->stop();
}

void WorkspaceController::close()
{
    onClose();
    if (m_flows == 0) {
        // No flow is running, so deleting at once leaves no coroutine using the controller.
        delete this;
        return;
    }
    // A flow still runs: it ends soon (its requests are cancelled), and takes us with it.
    m_deleteWhenIdle = true;
}

void WorkspaceController::flowEnded()
{
    // deleteLater, not delete, because this is called from the FlowScope destructor while a flow
    // is still unwinding.
    if (m_deleteWhenIdle && m_flows == 0)
        deleteLater();
}

void WorkspaceController::setAppFiles(std::unique_ptr<AppFiles> files)
{
    // A null argument puts back the scaffold default rather than leaving m_appFiles empty.
    m_appFiles = files ? std::move(files) : AppFiles::scaffold();
}

AiClient& WorkspaceController::ai()
{
    // Created on first use from m_aiOptions. When no sink is set, each call record is appended to
    // a copy of m_aiLog.
    if (!m_ai) {
        AiClient::Options options = m_aiOptions;
        if (!options.sink) {
            // The log outlives no one: appends are chained on its own future, not on us.
            AiLog log = m_aiLog;
            options.sink = [log](const AiCallRecord& record) mutable { log.append(record); };
        }
        m_ai = std::make_unique<AiClient>(std::move(options));
    }
    return *m_ai;
}

// Observable state --------------------------------------------------------------------------------

void WorkspaceController::setBusy(const QString& label)
{
    setObserved(this, m_busy, label, &WorkspaceController::busyChanged);
}

void WorkspaceController::setRun(std::shared_ptr<BuildRun> run)
{
    setObserved(this, m_run, std::move(run), &WorkspaceController::runChanged);
}

void WorkspaceController::bumpFilesRevision()
{
    ++m_filesRevision;
    Q_EMIT filesRevisionChanged();
}

void WorkspaceController::bumpRevision()
{
    ++m_revision;
    Q_EMIT revisionChanged();
}

// Stages ------------------------------------------------------------------------------------------

PageSpec* WorkspaceController::selectedPage()
{
    const std::optional<QString>& id = selectedPageId();
    return id ? m_project.pageById(*id) : nullptr;
}

StageState WorkspaceController::stageState(Stage stage) const
{
    switch (stage) {
    case Stage::data:
        return m_project.tables.isEmpty() ? StageState::todo : StageState::done;
    case Stage::plan:
        return m_project.pages.isEmpty() ? StageState::todo : StageState::done;
    case Stage::build: {
        if (m_project.pages.isEmpty())
            return StageState::todo;
        for (const PageSpec& page : m_project.pages) {
            if (page.status != PageStatus::generated)
                return StageState::todo;
        }
        return StageState::done;
    }
    case Stage::check: {
        const std::optional<BuildErrors>& result = buildErrors();
        if (!result)
            return StageState::todo;
        return result->hasErrors() || !result->problems.isEmpty() ? StageState::warn : StageState::done;
    }
    case Stage::ship:
        return StageState::todo;
    }
    return StageState::todo;
}

void WorkspaceController::goTo(Stage stage)
{
    switch (stage) {
    case Stage::data:
        showSchema();
        break;
    case Stage::plan:
        showPlan();
        break;
    case Stage::build:
        // Stays on the selected page if it still exists, otherwise the first page, otherwise the
        // plan.
        if (selectedPage())
            selectPage(*selectedPageId());
        else if (!m_project.pages.isEmpty())
            selectPage(m_project.pages.front().id);
        else
            showPlan();
        break;
    case Stage::check:
        showCheck();
        break;
    case Stage::ship:
        showShip();
        break;
    }
}

void WorkspaceController::selectPage(const QString& id)
{
    m_viewState.setSelectedPageId(id);
    m_viewState.setView(WorkspaceView::page);
}

QCoro::Task<> WorkspaceController::retryRun()
{
    // The retry is taken out before setRun(nullptr) drops the run that holds it.
    const BuildRun::Retry retry = m_run ? m_run->retry : BuildRun::Retry();
    setRun(nullptr);
    if (retry)
        co_await retry();
}

// Files -------------------------------------------------------------------------------------------

QString WorkspaceController::readFile(const QString& path) const
{
    // An unsafe path and an unreadable file both give an empty string, the same as an empty file.
    if (!VelmoraProject::isSafeRelativePath(path))
        return {};
    QFile file(m_project.resolve(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QCoro::Task<> WorkspaceController::saveFile(QString path, QString text)
{
    const QString file = m_project.resolve(path);
    // The resolved path and the text are captured by value for the worker thread.
    auto write = [file, text] { writeFileAtomically(file, text); };
    QPointer<WorkspaceController> self(this);
    co_await offThread(std::move(write));
    if (!self)
        co_return;
    // updatedAt changes and the project is saved only if the write did not throw.
    m_project.updatedAt = Timestamp::now();
    co_await _save();
}

QCoro::Task<> WorkspaceController::afterCodeChange()
{
    QPointer<WorkspaceController> self(this);
    // Reloads first, then runs a quiet check; if a check is already running, it runs once more.
    co_await hotReload(true);
    if (self)
        co_await checkForErrors(true);
}

// The machinery -----------------------------------------------------------------------------------

void WorkspaceController::recordFailure(const QString& title, const QString& detail)
{
    // Only the first failure of a run still in progress is kept, and only when a run exists.
    if (!m_run || m_run->ended() || m_run->error)
        return;
    const QString trimmed = detail.trimmed();
    // Example: title "Fixing errors" and detail " x " give "Fixing errors", a blank line, then
    // "x".
    m_run->error = trimmed.isEmpty() ? title : title + QStringLiteral("\n\n") + trimmed;
    Q_EMIT runChanged();
}

void WorkspaceController::showFailure(const QString& label, std::exception_ptr error)
{
    QString title = label;
    QString detail;
    // Rethrowing sorts the error by type. An unauthorized AI error also signs out and goes to
    // login, and a scaffold error puts its own message in the title.
    try {
        std::rethrow_exception(error);
    } catch (const AiException& e) {
        if (e.unauthorized()) {
            if (auto* session = Registry::find<SessionController>())
                detach(session->signOut());
            Navigation::toLogin();
        }
        detail = e.message();
    } catch (const ScaffoldException& e) {
        title = e.message();
        detail = e.output().right(kScaffoldOutputShown);
    } catch (const std::exception& e) {
        detail = QString::fromUtf8(e.what());
    } catch (...) {
        detail = tr("Something went wrong.");
    }
    Toasts::error(title, detail);
    recordFailure(title, detail);
}

QCoro::Task<bool> WorkspaceController::_guard(QString label, Action action)
{
    // A non-empty busy label turns the request away with a toast and false, so guarded flows never
    // overlap.
    if (!m_busy.isEmpty()) {
        Toasts::info(QStringLiteral("Please wait: ") + m_busy);
        co_return false;
    }
    FlowScope flow(this);
    setBusy(label);
    std::exception_ptr error;
    try {
        co_await action();
    } catch (...) {
        error = std::current_exception();
    }
    // A workspace that is closing shows nothing more: its screens are gone.
    if (error && !m_closing)
        showFailure(label, error);
    // The label is cleared whether or not the action threw. The result is true only when no
    // exception occurred.
    setBusy(QString());
    co_return !error;
}

QCoro::Task<> WorkspaceController::_tracked(
    QString title, QList<RunStep> steps, Action action, BuildRun::Retry retry)
{
    if (!m_busy.isEmpty()) {
        Toasts::info(QStringLiteral("Please wait: ") + m_busy);
        co_return;
    }
    FlowScope flow(this);
    const auto run = std::make_shared<BuildRun>(std::move(title), steps, std::move(retry));
    setRun(run);

    std::exception_ptr error;
    try {
        co_await action();
    } catch (...) {
        error = std::current_exception();
    }

    // A run replaced or cleared meanwhile is left alone. Otherwise a failed page marks the pages
    // step failed, and a clean run is removed. A run with a failure stays, with its finish time,
    // for retryRun.
    if (m_run == run) {
        for (const QString& id : std::as_const(run->pages)) {
            const PageSpec* page = m_project.pageById(id);
            if (page && page->status == PageStatus::failed) {
                run->mark(RunStep::pages, RunStepState::failed);
                break;
            }
        }
        if (!run->anyFailed() && !run->error) {
            setRun(nullptr);
        } else {
            run->finishedAt = Timestamp::now();
            Q_EMIT runChanged();
        }
    }
    // The error still reaches the caller, but only after the run is settled.
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> WorkspaceController::_step(RunStep step, Action action)
{
    _mark(step, RunStepState::active);
    try {
        co_await action();
    } catch (...) {
        // The step is marked failed and the exception rethrown, so that _tracked sees it.
        _mark(step, RunStepState::failed);
        throw;
    }
    _mark(step, RunStepState::done);
}

void WorkspaceController::_mark(RunStep step, RunStepState state)
{
    // Emits nothing when there is no run, the run lacks the step or the state is unchanged.
    if (!m_run || !m_run->has(step) || m_run->state(step) == state)
        return;
    m_run->mark(step, state);
    Q_EMIT runChanged();
}

QCoro::Task<> WorkspaceController::_save()
{
    QPointer<WorkspaceController> self(this);
    co_await m_project.save();
    // The revision is bumped only if the controller survived the save.
    if (self)
        bumpRevision();
}

QCoro::Task<> WorkspaceController::_persist()
{
    FlowScope flow(this);
    // Behind every earlier persist; the turn passes on whatever happens to this one.
    const SerialQueue::Turn turn = co_await m_persistChain.turn();
    // The router is rewritten only once the base app exists; the project is saved either way.
    if (m_project.scaffolded)
        co_await m_appFiles->rewriteRouter(m_project);
    co_await _save();
}

} // namespace Velmora
