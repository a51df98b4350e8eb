#include "controllers/workspace_controller.h"

// The run operations of the workspace: the generated app and API in the studio's terminals.
namespace Velmora {

QCoro::Task<> WorkspaceController::runApp(QString, std::optional<QString>)
{
    co_return;
}

QCoro::Task<> WorkspaceController::runApi()
{
    co_return;
}

QCoro::Task<> WorkspaceController::stopApp()
{
    co_return;
}

QCoro::Task<> WorkspaceController::stopApi()
{
    co_return;
}

QCoro::Task<> WorkspaceController::hotReload(bool)
{
    co_return;
}

QCoro::Task<> WorkspaceController::changeApiPort(int)
{
    co_return;
}

bool WorkspaceController::appRunning() const
{
    return false;
}

bool WorkspaceController::apiRunning() const
{
    return false;
}

void WorkspaceController::showTerminal(std::optional<QString>)
{
    if (m_view != WorkspaceView::terminal)
        m_viewBeforeTerminal = m_view;
    setView(WorkspaceView::terminal);
}

void WorkspaceController::hideTerminal()
{
    if (m_view == WorkspaceView::terminal)
        setView(m_viewBeforeTerminal);
}

void WorkspaceController::toggleTerminal()
{
    if (m_view == WorkspaceView::terminal)
        hideTerminal();
    else
        showTerminal();
}

} // namespace Velmora
