#include "controllers/workspace_controller.h"

// Planning the pages and writing them with the AI.
namespace Velmora {

QCoro::Task<> WorkspaceController::_plan(bool /*persist*/)
{
    // Nothing to plan with yet: the plan stays as it is.
    co_return;
}

QCoro::Task<bool> WorkspaceController::_generatePages()
{
    // No page writer yet: nothing is written, so nothing failed.
    co_return true;
}

} // namespace Velmora
