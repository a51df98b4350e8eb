#include "app.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(QString::fromLatin1(Velmora::studioVersion()));
    QApplication::setDesktopFileName(QStringLiteral("velmora"));
    // Closing the main window ends the studio.
    QApplication::setQuitOnLastWindowClosed(true);

    // Hidden until the studio has set itself up; the studio shows it.
    QMainWindow window;
    Velmora::startStudio(window);
    return application.exec();
}
