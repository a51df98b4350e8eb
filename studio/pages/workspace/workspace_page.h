#pragma once

#include <QWidget>

namespace Velmora {

class WorkspaceController;

/// The workspace of one project ("/workspace"). For now: its top bar with the way home and a
/// note; the stage bar, sidebar, stage views and assistant come with the workspace screens.
class WorkspacePage : public QWidget {
    Q_OBJECT
public:
    explicit WorkspacePage(WorkspaceController& workspace, QWidget* parent = nullptr);
};

} // namespace Velmora
