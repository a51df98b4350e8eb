#pragma once

class QWidget;

namespace Velmora {

class AppDialog;

/// "About Velmora" (440 wide): the logo, the name, the version, what the studio does, "Close".
AppDialog* openAboutDialog(QWidget* host);

} // namespace Velmora
