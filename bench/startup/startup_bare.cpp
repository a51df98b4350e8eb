// The baseline: a bare Qt program that shows one empty QMainWindow and ends at its first frame.

#include "first_frame.h"

#include <QMainWindow>

int main(int argc, char* argv[])
{
    QElapsedTimer clock;
    clock.start();
    QApplication application(argc, argv);
    QMainWindow window;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("content"));
    window.setCentralWidget(content);
    window.resize(1500, 950);
    FirstFrames frames(clock, { QStringLiteral("content") });
    window.show();
    application.exec();
    std::printf("first frame: %.1f ms\n", frames.painted.value(QStringLiteral("content")));
    return 0;
}
