/*
 * Adds a hook's menu action: without a callable it is disabled with the not-yet tooltip, whatever
 * enabled says; otherwise it follows enabled and triggers run.
 */
#include "pages/workspace/workspace_hooks.h"

#include <QAction>
#include <QMenu>

namespace Velmora {

QAction* addHookAction(
    QMenu* menu, const QString& text, const QString& what, std::function<void()> run, bool enabled)
{
    QAction* action = menu->addAction(text);
    if (!run) {
        action->setEnabled(false);
        action->setToolTip(notYetTooltip(what));
        return action;
    }
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, menu, std::move(run));
    return action;
}

} // namespace Velmora
