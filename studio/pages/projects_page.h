#pragma once

#include <QWidget>

class QVBoxLayout;

namespace Velmora {

class ProjectsController;
class ThemeController;

/// The projects screen ("/projects"). For now: the top bar with the appearance menu and the
/// recent projects, each opening its workspace. The composer comes with the projects store.
class ProjectsPage : public QWidget {
    Q_OBJECT
public:
    ProjectsPage(ProjectsController& projects, ThemeController* theme, QWidget* parent = nullptr);

private:
    void refresh();

    ProjectsController& m_projects;
    QVBoxLayout* m_list;
};

} // namespace Velmora
