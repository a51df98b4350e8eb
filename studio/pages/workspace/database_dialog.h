#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

namespace Velmora {

class WorkspaceController;

/// The workspace's "Database connection" dialog: the connection form on a copy of the project's
/// settings (the kind is fixed once the project has tables). "Save" makes the copy the
/// project's settings, saves the project, tells the screens and reads the schema again;
/// "Cancel" leaves everything as it was. Gives true when the settings were saved.
QCoro::Task<bool> showDatabaseDialog(WorkspaceController& workspace, QWidget* host);

} // namespace Velmora
