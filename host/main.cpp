#include "app.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(QString::fromLatin1(Velmora::studioVersion()));

    // The window stays hidden until the studio has set itself up and shows it.
    QMainWindow window;
    Velmora::startStudio(window);

    // Nothing to show yet: start, set up, and quit cleanly.
    QTimer::singleShot(0, &application, &QCoreApplication::quit);
    return application.exec();
}
