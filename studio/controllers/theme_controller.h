#pragma once

#include "themes/appearance_mode.h"

#include <QObject>

namespace Velmora {

class SystemAppearance;

/// The studio's appearance. `mode` is read from the key-value store ("appearance_mode") at
/// start-up and changed only through setMode; the current palette always matches it. In system
/// mode the desktop's light or dark preference is followed live.
///
/// Applying selects the palette (StudioPalette::select) and emits `applied`; the window listens
/// and restyles every screen when `rebuild` is set.
class ThemeController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kStoreKey = "appearance_mode";

    /// Without a source the desktop's own (the XDG portal, else Qt's palette) is used.
    explicit ThemeController(SystemAppearance* system = nullptr, QObject* parent = nullptr);
    ~ThemeController() override;

    /// Reads the stored mode and applies it without a rebuild; starts following the desktop.
    void onInit();
    /// Stops following the desktop.
    void onClose();

    AppearanceMode mode() const { return m_mode; }
    /// Sets the mode, stores its name and applies it with a rebuild.
    void setMode(AppearanceMode mode);
    /// Dark mode: true; light: false; system: whether the desktop prefers dark.
    bool isDark() const;

    /// The mode stored under "appearance_mode"; dark when nothing or an unknown name is stored.
    static AppearanceMode storedMode();

Q_SIGNALS:
    void modeChanged();
    /// The palette was (re)selected. `rebuild`: screens should restyle themselves.
    void applied(bool rebuild);

private:
    void apply(bool rebuild);

    SystemAppearance* m_system = nullptr;
    AppearanceMode m_mode = AppearanceMode::dark;
};

} // namespace Velmora
