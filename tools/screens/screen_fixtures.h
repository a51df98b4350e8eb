#pragma once

#include "models/project.h"

#include <QList>
#include <QString>

#include <any>
#include <functional>
#include <memory>

class QMainWindow;
class QWidget;

namespace Velmora {
class Studio;
class WindowFrame;
} // namespace Velmora

namespace Velmora::Screens {

/// A studio started for one picture: the real start-up on a 1500 × 950 window, with sample
/// projects on disk, the appearance set, and every route open without signing in.
class ScreenStage {
public:
    ScreenStage(QMainWindow& window, Studio& studio, QString projectsRoot);

    QMainWindow& window() const { return m_window; }
    Studio& studio() const { return m_studio; }
    WindowFrame* frame() const;
    QString projectsRoot() const { return m_projectsRoot; }

    /// Replaces the stack with the route.
    void go(const QString& route, std::any arguments = {});
    /// Pushes the route.
    void push(const QString& route, std::any arguments = {});
    /// Opens the workspace of the sample project named `name`.
    void openWorkspace(const QString& name = QStringLiteral("Room Bookings"));
    /// A sample project as listed.
    VelmoraProject project(const QString& name) const;
    /// Sets a screen of the fixture's own in place of the current one (widget galleries).
    void showWidget(QWidget* widget);
    /// Lets layouts, timers and queued calls settle.
    static void settle(int turns = 4);

private:
    QMainWindow& m_window;
    Studio& m_studio;
    QString m_projectsRoot;
};

/// One picture: its file name (without the appearance and extension), and what to set up.
struct ScreenFixture {
    QString name;
    std::function<void(ScreenStage&)> setUp;
};

/// Every registered picture, in name order.
QList<ScreenFixture> fixtures();
bool addFixture(const QString& name, std::function<void(ScreenStage&)> setUp);

} // namespace Velmora::Screens

#define VELMORA_SCREEN_CONCAT_(a, b) a##b
#define VELMORA_SCREEN_CONCAT(a, b) VELMORA_SCREEN_CONCAT_(a, b)

/// Registers a picture in one line:
///     VELMORA_SCREEN("projects", [](ScreenStage& stage) { stage.go(Routes::projects); });
#define VELMORA_SCREEN(name, ...)                                                                            \
    static const bool VELMORA_SCREEN_CONCAT(velmoraScreen_, __COUNTER__)                                     \
        = ::Velmora::Screens::addFixture(QStringLiteral(name), __VA_ARGS__)
