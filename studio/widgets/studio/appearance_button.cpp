/*
 * A tool button that pops up a menu of appearance modes. Picking an entry only emits modeChosen.
 * The checked entry and the sun or moon icon follow m_mode and the current palette through
 * refresh, which runs at construction, on showMode and whenever the menu is about to open.
 */
#include "widgets/studio/appearance_button.h"

#include "themes/studio_icons.h"
#include "themes/studio_palette.h"

#include <QActionGroup>
#include <QMenu>

namespace Velmora {

AppearanceButton::AppearanceButton(AppearanceMode mode, QWidget* parent)
    : QToolButton(parent)
    , m_mode(mode)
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
    // The group keeps the mode entries mutually exclusive; each entry stores its mode as an int
    // for refresh to compare.
    auto* group = new QActionGroup(m_menu);
    for (AppearanceMode value : enumValues<AppearanceMode>()) {
        QAction* action = m_menu->addAction(enumLabel(value));
        action->setCheckable(true);
        action->setData(int(value));
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, value] { Q_EMIT modeChosen(value); });
    }
    connect(m_menu, &QMenu::aboutToShow, this, &AppearanceButton::refresh);
    refresh();
}

void AppearanceButton::showMode(AppearanceMode mode)
{
    m_mode = mode;
    refresh();
}

void AppearanceButton::refresh()
{
    setIcon(StudioIcons::icon(
        StudioPalette::current().isDark() ? QStringLiteral("moon") : QStringLiteral("sun")));
    for (QAction* action : m_menu->actions()) {
        // Only mode entries are checkable, so the disabled heading is passed over.
        if (action->isCheckable())
            action->setChecked(AppearanceMode(action->data().toInt()) == m_mode);
    }
}

} // namespace Velmora
