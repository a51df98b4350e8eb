#include "controllers/workspace_controller.h"
#include "core/detach.h"

#include <QPointer>

// The build check of the generated app.
namespace Velmora {

void WorkspaceController::showCheck()
{
    m_viewState.setView(WorkspaceView::check);
    if (!buildErrors())
        detach([](QPointer<WorkspaceController> self) -> QCoro::Task<> {
            if (self)
                co_await self->checkForErrors(true);
        }(this));
}

QCoro::Task<std::optional<BuildErrors>> WorkspaceController::checkForErrors(bool)
{
    co_return std::nullopt;
}

} // namespace Velmora
