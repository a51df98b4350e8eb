/*
 * Keeps the studio palette in step with the appearance mode. The mode is read from the key-value
 * store in onInit, and it is replaced and stored through setMode. In system mode, the desktop
 * source's changed signal reapplies it. Each apply selects the palette from isDark and emits
 * applied; only the first apply in onInit passes rebuild as false.
 */
#include "controllers/theme_controller.h"

#include "core/key_value_store.h"
#include "themes/studio_palette.h"
#include "themes/system_appearance.h"

namespace Velmora {

ThemeController::ThemeController(SystemAppearance* system, QObject* parent)
    : QObject(parent)
    , m_system(system ? system : new DesktopAppearance(this))
{
    // A source passed in without a parent is adopted, so it is deleted with the controller; one
    // that has a parent keeps its owner.
    if (!m_system->parent())
        m_system->setParent(this);
    connect(m_system, &SystemAppearance::changed, this, [this] {
        if (m_mode == AppearanceMode::system)
            apply(true);
    });
}

ThemeController::~ThemeController() = default;

AppearanceMode ThemeController::storedMode()
{
    const std::optional<QString> stored = KeyValueStore::instance().string(QLatin1String(kStoreKey));
    return stored ? parseEnum<AppearanceMode>(*stored) : AppearanceMode::dark;
}

void ThemeController::onInit()
{
    const AppearanceMode stored = storedMode();
    if (stored != m_mode) {
        m_mode = stored;
        Q_EMIT modeChanged();
    }
    apply(false);
    m_system->start();
}

void ThemeController::onClose()
{
    m_system->stop();
}

void ThemeController::setMode(AppearanceMode mode)
{
    // The name is stored, and the palette reapplied with a rebuild, even when the mode equals the
    // current one.
    KeyValueStore::instance().setString(QLatin1String(kStoreKey), enumName(mode));
    if (mode != m_mode) {
        m_mode = mode;
        Q_EMIT modeChanged();
    }
    apply(true);
}

bool ThemeController::isDark() const
{
    switch (m_mode) {
    case AppearanceMode::dark:
        return true;
    case AppearanceMode::light:
        return false;
    case AppearanceMode::system:
        return m_system->prefersDark();
    }
    return true;
}

void ThemeController::apply(bool rebuild)
{
    StudioPalette::select(isDark());
    Q_EMIT applied(rebuild);
}

} // namespace Velmora
