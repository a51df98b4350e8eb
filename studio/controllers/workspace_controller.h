#pragma once

#include "models/project.h"

#include <QObject>

namespace Velmora {

/// The controller of one open project. Made by the workspace route when it is pushed and
/// closed when it is popped; owns the project record and the workspace's observable state.
class WorkspaceController : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceController(VelmoraProject project, bool designOnOpen = false, bool seedOnApply = false,
        QObject* parent = nullptr);
    ~WorkspaceController() override;

    /// Chooses the first view.
    void onInit();
    /// Runs after the first frame: the automatic schema design and the scaffold upgrade.
    void onReady();
    /// Runs when the route is removed.
    void onClose();

    VelmoraProject& project() { return m_project; }
    const VelmoraProject& project() const { return m_project; }
    bool designOnOpen() const { return m_designOnOpen; }
    bool seedOnApply() const { return m_seedOnApply; }

private:
    VelmoraProject m_project;
    bool m_designOnOpen = false;
    bool m_seedOnApply = false;
};

} // namespace Velmora
