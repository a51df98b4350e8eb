#include "controllers/workspace_controller.h"
#include "core/toasts.h"

#include <QPointer>

// The base app: the generated app's shared files, written and kept current by the scaffold.
namespace Velmora {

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
