/*
 * Keeps a registry of picture set-up functions keyed by name, filled by VELMORA_SCREEN
 * registrations during static initialisation, and the ScreenStage helpers that set-up functions
 * call to move the studio to a route, a workspace or a widget of their own. Every navigation
 * helper ends by settling, so a set-up's next step sees the finished screen. The registry is a
 * QMap, so fixtures() returns names in sorted order, and registering the same name twice keeps
 * only the later function.
 */
#include "screen_fixtures.h"

#include "controllers/projects_controller.h"
#include "navigator.h"
#include "routes.h"
#include "startup.h"
#include "widgets/window_frame.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMap>
#include <QStackedWidget>

#include <stdexcept>

namespace Velmora::Screens {

namespace {

// A function-local static exists by the time any static initialiser in another file registers a
// fixture, whatever order the files are initialised in.
QMap<QString, std::function<void(ScreenStage&)>>& registry()
{
    static QMap<QString, std::function<void(ScreenStage&)>> fixtures;
    return fixtures;
}

} // namespace

QList<ScreenFixture> fixtures()
{
    QList<ScreenFixture> list;
    for (auto it = registry().cbegin(); it != registry().cend(); ++it)
        list.append({ it.key(), it.value() });
    return list;
}

// Returns a bool so the macro can use it to initialise a static constant.
bool addFixture(const QString& name, std::function<void(ScreenStage&)> setUp)
{
    registry().insert(name, std::move(setUp));
    return true;
}

ScreenStage::ScreenStage(QMainWindow& window, Studio& studio, QString projectsRoot)
    : m_window(window)
    , m_studio(studio)
    , m_projectsRoot(std::move(projectsRoot))
{ }

WindowFrame* ScreenStage::frame() const
{
    return m_studio.frame();
}

void ScreenStage::go(const QString& route, std::any arguments)
{
    // offAllNamed replaces the whole navigation stack with the route.
    Navigator::instance().offAllNamed(route, std::move(arguments));
    settle();
}

void ScreenStage::push(const QString& route, std::any arguments)
{
    Navigator::instance().toNamed(route, std::move(arguments));
    settle();
}

// Returns the first listed project with that name. An unknown name throws, and render reports it
// as a failed picture.
VelmoraProject ScreenStage::project(const QString& name) const
{
    for (const VelmoraProject& project : m_studio.projects().projects()) {
        if (project.name == name)
            return project;
    }
    throw std::runtime_error("no sample project named " + name.toStdString());
}

void ScreenStage::openWorkspace(const QString& name)
{
    // Goes to the projects route first, then opens the workspace from there.
    go(Routes::projects);
    Navigation::openWorkspace({ project(name), false, false });
    settle();
}

void ScreenStage::showWidget(QWidget* widget)
{
    QWidget* screen = frame()->currentScreen();
    auto* stack = qobject_cast<QStackedWidget*>(screen->parentWidget());
    // addWidget reparents the widget to the stack that holds the current screen, so the stack owns
    // it from here on.
    stack->addWidget(widget);
    stack->setCurrentWidget(widget);
    settle();
}

// Each turn delivers the posted events, then processes events for up to 20 ms.
void ScreenStage::settle(int turns)
{
    for (int i = 0; i < turns; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

} // namespace Velmora::Screens
