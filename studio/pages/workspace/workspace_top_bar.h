#pragma once

#include "pages/workspace/workspace_hooks.h"

#include <QPointer>
#include <QWidget>

class QMenu;
class QToolButton;

namespace Velmora {

class AccountButton;
class RunButtons;
class SessionController;
class StageBar;
class TerminalController;
class WorkspaceController;

/// The workspace's top bar, 60 high: the studio's logo and the project menu, the stage bar in
/// the middle (compact when the middle is narrower than the full bar wants), the run buttons
/// and the account button.
class WorkspaceTopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;
    static constexpr int kProjectNameWidth = 200;

    /// Without terminals there are no run buttons; without a session the account button shows
    /// no one.
    WorkspaceTopBar(WorkspaceController& workspace, SharedWorkspaceHooks hooks, TerminalController* terminals,
        SessionController* session, QWidget* parent = nullptr);

    QToolButton* projectButton() const { return m_project; }
    /// The project menu, brought up to date (as it is before it opens).
    QMenu* projectMenu();
    StageBar* stageBar() const { return m_stageBar; }
    RunButtons* runButtons() const { return m_runButtons; }
    AccountButton* accountButton() const { return m_account; }
    void setHooks(SharedWorkspaceHooks hooks);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshProjectName();
    void fillProjectMenu();

    QPointer<WorkspaceController> m_workspace;
    SharedWorkspaceHooks m_hooks;
    QToolButton* m_project;
    QMenu* m_projectMenu;
    QWidget* m_middle;
    StageBar* m_stageBar;
    RunButtons* m_runButtons = nullptr;
    AccountButton* m_account;
};

} // namespace Velmora
