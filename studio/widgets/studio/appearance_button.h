#pragma once

#include "themes/appearance_mode.h"

#include <QToolButton>

class QMenu;

namespace Velmora {

/// The appearance menu of a top bar: an icon button (a moon on the dark palette, a sun on the
/// light one; tooltip "Appearance") opening a menu with the heading "Theme" and the three modes,
/// the current one checked. Choosing a mode is `modeChosen`; the screen passes it on and shows
/// the mode that is in force (showMode), also after the palette changed.
class AppearanceButton : public QToolButton {
    Q_OBJECT
public:
    explicit AppearanceButton(AppearanceMode mode, QWidget* parent = nullptr);

    QMenu* appearanceMenu() const { return m_menu; }
    /// Checks the mode and redraws the icon for the palette in use.
    void showMode(AppearanceMode mode);

Q_SIGNALS:
    void modeChosen(AppearanceMode mode);

private:
    void refresh();

    AppearanceMode m_mode;
    QMenu* m_menu;
};

} // namespace Velmora
