#include "widgets/studio_look.h"

#include "themes/app_theme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace Velmora {

void prepareStudioStyle()
{
    static bool styled = false;
    if (styled)
        return;
    styled = true;
    // The studio draws its menus in its own title bar; never look for a global menu bar.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setFont(AppTheme::font());
}

void applyStudioLook(QWidget* window)
{
    prepareStudioStyle();
    qApp->setStyleSheet(AppTheme::currentStyleSheet());
    if (window) {
        window->setPalette(AppTheme::currentPalette());
        window->update();
        for (QWidget* child : window->findChildren<QWidget*>())
            child->update();
    }
}

} // namespace Velmora
