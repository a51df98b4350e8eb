#pragma once

#include "core/observable.h"

#include <QPointer>
#include <QWidget>

class QMenu;
class QPushButton;

namespace Velmora {

class TerminalController;
class WorkspaceController;

/// The run buttons of the workspace's top bar: the API's and the app's.
///
/// API: while it runs, a green dot and "API :port" opening a menu (restart, stop, show the
/// output); otherwise a hollow grey dot and "Run API", which runs it. App: while it runs, a green
/// dot and "App running" opening a menu (hot reload, restart, stop, show the output); otherwise
/// the filled "Run app", which opens the menu of run devices. Follows the terminal status and the
/// project (its API port).
class RunButtons : public QWidget {
    Q_OBJECT
public:
    RunButtons(WorkspaceController& workspace, TerminalController& terminals, QWidget* parent = nullptr);

    QPushButton* apiButton() const { return m_api; }
    QPushButton* appButton() const { return m_app; }
    /// The menu the API button opens while the API runs.
    QMenu* apiMenu() const { return m_apiMenu; }
    /// The menu the app button opens: the app's actions while it runs, else the devices.
    QMenu* appMenu() const;

    void refresh();

private:
    bool ready() const;
    void scheduleRefresh();
    void pressApi();
    void pressApp();

    // Guarded: tools and tests may end the controllers before the widget.
    QPointer<WorkspaceController> m_workspace;
    QPointer<TerminalController> m_terminals;
    QPushButton* m_api;
    QPushButton* m_app;
    QMenu* m_apiMenu;
    QMenu* m_appMenu;
    QMenu* m_deviceMenu;
    CoalescedCall m_refresh { this, [this] { refresh(); } };
};

} // namespace Velmora
