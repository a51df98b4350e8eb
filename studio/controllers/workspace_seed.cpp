#include "controllers/workspace_controller.h"

// Sample rows for the development database, written by the AI and inserted by the studio.
namespace Velmora {

QCoro::Task<> WorkspaceController::seedData(std::optional<QStringList> only)
{
    Q_UNUSED(only);
    co_return;
}

QCoro::Task<QMap<QString, QStringList>> WorkspaceController::_parentIds(QStringList chosen)
{
    Q_UNUSED(chosen);
    co_return {};
}

} // namespace Velmora
