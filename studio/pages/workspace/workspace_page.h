#pragma once

#include <QWidget>

class QBoxLayout;
class QStackedWidget;

namespace Velmora {

class StageArea;
class WorkspaceController;

/// The workspace of one project ("/workspace"): from top to bottom the top bar, a row of the
/// sidebar and the main area, and the status bar. The main area stacks the stage area (the
/// stage's view, or a tracked run's progress in its place) and, later, the terminal panel; the
/// top bar, sidebar and status bar are slots that the workspace's pieces fill in.
class WorkspacePage : public QWidget {
    Q_OBJECT
public:
    explicit WorkspacePage(WorkspaceController& workspace, QWidget* parent = nullptr);

    /// The main area's stack: the stage area first; the terminal panel is added beside it.
    QStackedWidget* mainArea() const { return m_main; }
    StageArea* stageArea() const { return m_stageArea; }

    QWidget* topBar() const { return m_topBar; }
    QWidget* sidebar() const { return m_sidebar; }
    QWidget* statusBar() const { return m_statusBar; }
    /// Each puts a widget in its slot (deleting what was there); nullptr empties the slot.
    void setTopBar(QWidget* bar);
    /// The sidebar is shown only while the workspace's sidebar is open.
    void setSidebar(QWidget* sidebar);
    void setStatusBar(QWidget* bar);

private:
    /// The sidebar's slot shows it only while the sidebar is open.
    void syncSidebar();
    void fillSlot(QBoxLayout* layout, int index, QWidget*& slot, QWidget* widget);

    WorkspaceController& m_workspace;
    QBoxLayout* m_column;
    QBoxLayout* m_body;
    QStackedWidget* m_main;
    StageArea* m_stageArea;
    QWidget* m_topBar = nullptr;
    QWidget* m_sidebar = nullptr;
    QWidget* m_statusBar = nullptr;
};

} // namespace Velmora
