#pragma once

#include <QtGlobal>

#if defined(VelmoraApp_EXPORTS)
#define VELMORA_APP_EXPORT Q_DECL_EXPORT
#else
#define VELMORA_APP_EXPORT Q_DECL_IMPORT
#endif

class QMainWindow;

namespace Velmora {

/// The studio's entry: the host hands it the hidden main window once the application object
/// exists. Starts the start-up sequence, which goes on in the host's event loop and ends with the
/// window shown; when a step fails the application exits with code 1.
VELMORA_APP_EXPORT void startStudio(QMainWindow& window);

/// The studio's version, as shown in the About dialog.
VELMORA_APP_EXPORT const char* studioVersion();

} // namespace Velmora
