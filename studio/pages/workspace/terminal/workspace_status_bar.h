#pragma once

#include "core/observable.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace Velmora {

class Spinner;
class StatusText;
class TerminalController;
class TerminalToggle;
class ThemeController;
class WorkspaceController;

/// The 32-high bar along the bottom of the workspace: the appearance menu, the terminal toggle,
/// then the status area. While a long action runs the area shows a spinner and its label;
/// otherwise the database, the API's and the app's run status (clickable: they open that
/// output), the build check's problem count (opens the check view) and, at the right, the
/// project folder (opens it in the file manager).
class WorkspaceStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;

    WorkspaceStatusBar(WorkspaceController& workspace, TerminalController& terminals, ThemeController& theme,
        QWidget* parent = nullptr);

    TerminalToggle* terminalToggle() const { return m_toggle; }
    /// The texts the status area shows now, left to right (for tests and tools).
    QStringList statusTexts() const;
    StatusText* apiStatus() const { return m_api; }
    StatusText* appStatus() const { return m_app; }
    StatusText* problems() const { return m_problems; }
    StatusText* folder() const { return m_folder; }

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRefresh();

    // Guarded: tools and tests may end the controllers before the widget.
    QPointer<WorkspaceController> m_workspace;
    QPointer<TerminalController> m_terminals;
    TerminalToggle* m_toggle;
    Spinner* m_spinner;
    StatusText* m_busy;
    StatusText* m_database;
    StatusText* m_api;
    StatusText* m_app;
    StatusText* m_problems;
    StatusText* m_folder;
    QWidget* m_idleArea;
    QWidget* m_busyArea;
    CoalescedCall m_refresh { this, [this] { refresh(); } };
};

} // namespace Velmora
