#include "widgets/studio/appearance_button.h"

#include "controllers/theme_controller.h"
#include "themes/studio_icons.h"
#include "themes/studio_palette.h"

#include <QActionGroup>
#include <QMenu>

namespace Velmora {

AppearanceButton::AppearanceButton(ThemeController& theme, QWidget* parent)
    : QToolButton(parent)
    , m_theme(theme)
    , m_menu(new QMenu(this))
{
    setToolTip(QStringLiteral("Appearance"));
    setAccessibleName(toolTip());
    setFixedSize(32, 32);
    setIconSize(QSize(18, 18));
    setCursor(Qt::PointingHandCursor);
    setPopupMode(QToolButton::InstantPopup);
    setMenu(m_menu);

    QAction* heading = m_menu->addAction(QStringLiteral("Theme"));
    heading->setEnabled(false);
    auto* group = new QActionGroup(m_menu);
    for (AppearanceMode mode : enumValues<AppearanceMode>()) {
        QAction* action = m_menu->addAction(enumLabel(mode));
        action->setCheckable(true);
        action->setData(int(mode));
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, mode] { m_theme.setMode(mode); });
    }
    connect(m_menu, &QMenu::aboutToShow, this, &AppearanceButton::refresh);
    connect(&m_theme, &ThemeController::applied, this, &AppearanceButton::refresh);
    connect(&m_theme, &ThemeController::modeChanged, this, &AppearanceButton::refresh);
    refresh();
}

void AppearanceButton::refresh()
{
    setIcon(StudioIcons::icon(
        StudioPalette::current().isDark() ? QStringLiteral("moon") : QStringLiteral("sun")));
    for (QAction* action : m_menu->actions()) {
        if (action->isCheckable())
            action->setChecked(AppearanceMode(action->data().toInt()) == m_theme.mode());
    }
}

} // namespace Velmora
