#include "controllers/workspace_controller.h"

namespace Velmora {

WorkspaceController::WorkspaceController(VelmoraProject project, bool designOnOpen, bool seedOnApply, QObject* parent)
    : QObject(parent)
    , m_project(std::move(project))
    , m_designOnOpen(designOnOpen)
    , m_seedOnApply(seedOnApply)
{
}

WorkspaceController::~WorkspaceController() = default;

void WorkspaceController::onInit() { }

void WorkspaceController::onReady() { }

void WorkspaceController::onClose() { }

} // namespace Velmora
