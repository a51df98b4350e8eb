#include "widgets/studio_look.h"

#include "themes/app_theme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace Velmora {

void applyStudioLook(QWidget* window)
{
    static bool styled = false;
    if (!styled) {
        styled = true;
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
        QApplication::setFont(AppTheme::font());
    }
    qApp->setStyleSheet(AppTheme::currentStyleSheet());
    if (window) {
        window->setPalette(AppTheme::currentPalette());
        window->update();
        for (QWidget* child : window->findChildren<QWidget*>())
            child->update();
    }
}

} // namespace Velmora
