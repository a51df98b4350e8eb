#include "app.h"

#include "core/key_value_store.h"

#include <QMainWindow>

namespace Velmora {

void startStudio(QMainWindow& window)
{
    KeyValueStore::initialise();
    window.setWindowTitle(QStringLiteral("Velmora"));
}

const char* studioVersion() { return VELMORA_VERSION; }

} // namespace Velmora
