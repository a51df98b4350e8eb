#include "controllers/workspace_controller.h"
#include "core/toasts.h"
#include "services/terminal/port_allocator.h"

#include <QPointer>

#include <exception>

// The base app: the generated app's shared files, written and kept current by the scaffold.
namespace Velmora {

namespace {

/// Runs a task to its end and keeps what it threw in `error` instead of throwing it, so that two
/// tasks started together can both be waited for.
QCoro::Task<> settle(QCoro::Task<> task, std::exception_ptr& error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}

QCoro::Task<> nothing()
{
    co_return;
}

} // namespace

QCoro::Task<> WorkspaceController::_scaffold()
{
    QPointer<WorkspaceController> alive(this);
    if (m_project.apiPort == 0) {
        setBusy(QStringLiteral("Reserving a port for the API"));
        m_project.apiPort = PortAllocator::claim(m_project.name).api;
    }
    auto progress = [alive](const QString& line) {
        if (alive)
            alive->setBusy(line);
    };
    co_await m_appFiles->scaffold(m_project, progress);
    if (alive)
        co_await _save();
}

QCoro::Task<> WorkspaceController::buildApp()
{
    if (!m_project.auth) {
        showSchema();
        Toasts::info(QStringLiteral("Choose the table users sign in with first."));
        co_return;
    }
    showPlan();
    const bool baseDue = !m_project.scaffolded;
    const bool planDue = m_project.pages.isEmpty();
    QList<RunStep> steps;
    if (baseDue)
        steps << RunStep::baseApp;
    if (planDue)
        steps << RunStep::plan;
    steps << RunStep::pages << RunStep::check;

    Action build = [this, baseDue, planDue]() -> QCoro::Task<> {
        QPointer<WorkspaceController> alive(this);
        Action prepare = [this, baseDue, planDue]() -> QCoro::Task<> {
            QPointer<WorkspaceController> alive(this);
            Action scaffold = [this]() -> QCoro::Task<> { co_await _scaffold(); };
            Action plan = [this]() -> QCoro::Task<> { co_await _plan(false); };
            // Both start at once: the scaffold runs its tools while the AI plans.
            std::exception_ptr baseError;
            std::exception_ptr planError;
            QCoro::Task<> base = settle(baseDue ? _step(RunStep::baseApp, scaffold) : nothing(), baseError);
            QCoro::Task<> planned = settle(planDue ? _step(RunStep::plan, plan) : nothing(), planError);
            co_await std::move(base);
            co_await std::move(planned);
            if (baseError)
                std::rethrow_exception(baseError);
            if (planError)
                std::rethrow_exception(planError);
            if (!alive)
                co_return;
            // The plan may have chosen colours, style and layout.
            if (m_project.scaffolded)
                co_await m_appFiles->writeBranding(m_project);
            if (alive)
                co_await _persist();
        };
        if (!co_await _guard(QStringLiteral("Creating the base app"), prepare) || !alive)
            co_return;
        // The pages hold the busy label while they are written, and an expired session must
        // sign out like anywhere else: they run under the guard too.
        Action write = [this]() -> QCoro::Task<> { co_await _writePagesThenCheck(); };
        co_await _guard(QStringLiteral("Writing pages"), write);
    };
    QPointer<WorkspaceController> self(this);
    BuildRun::Retry retry = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->buildApp();
    };
    co_await _tracked(QStringLiteral("Building ") + appTitle(), steps, build, retry);
}

QCoro::Task<> WorkspaceController::_writeAuthFiles()
{
    if (m_project.scaffolded)
        co_await m_appFiles->writeAuthFiles(m_project);
}

QCoro::Task<> WorkspaceController::_upgradeScaffold()
{
    QPointer<WorkspaceController> self(this);
    Action upgrade = [this]() -> QCoro::Task<> {
        QPointer<WorkspaceController> alive(this);
        auto progress = [alive](const QString& line) {
            if (alive)
                alive->setBusy(line);
        };
        co_await m_appFiles->upgrade(m_project, progress);
        if (alive)
            co_await _persist();
    };
    const bool upgraded = co_await _guard(QStringLiteral("Updating the base app"), upgrade);
    if (self && upgraded)
        Toasts::success(
            QStringLiteral("The base app was updated. Sign-in is now in the Explorer, ready to change."));
}

} // namespace Velmora
