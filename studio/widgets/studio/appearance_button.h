#pragma once

#include <QToolButton>

class QMenu;

namespace Velmora {

class ThemeController;

/// The appearance menu of a top bar: an icon button (a moon on the dark palette, a sun on the
/// light one; tooltip "Appearance") opening a menu with the heading "Theme" and the three modes,
/// the current one checked. Choosing a mode calls setMode.
class AppearanceButton : public QToolButton {
    Q_OBJECT
public:
    explicit AppearanceButton(ThemeController& theme, QWidget* parent = nullptr);

    QMenu* appearanceMenu() const { return m_menu; }

private:
    void refresh();

    ThemeController& m_theme;
    QMenu* m_menu;
};

} // namespace Velmora
