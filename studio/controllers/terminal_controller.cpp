#include "controllers/terminal_controller.h"

namespace Velmora {

TerminalController::TerminalController(QObject* parent)
    : QObject(parent)
{ }

} // namespace Velmora
