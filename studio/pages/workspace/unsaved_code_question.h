#pragma once

#include "navigator.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

class QWidget;

namespace Velmora {

class AppDialog;
class WorkspaceController;

/// What the user chose to do with unsaved code before the workspace goes.
enum class UnsavedCodeChoice { saveAll, discard, cancel };

/// Asks what to do with the workspace's unsaved code: "Save all", "Discard" or "Cancel".
/// Dismissing it is "Cancel".
QCoro::Task<UnsavedCodeChoice> askAboutUnsavedCode(QWidget* host, int files);

/// Settles the workspace's unsaved code before it is left. True when it may go: nothing was
/// unsaved, the edits were discarded, or every one of them was saved. Cancel, or a save that
/// failed, keeps the workspace and its edits.
QCoro::Task<bool> settleUnsavedCode(QPointer<WorkspaceController> workspace, QWidget* host);

/// "Home": back to the projects screen once the open workspace's unsaved code is settled.
QCoro::Task<> goHomeSettlingCode(QWidget* host, Navigator& navigator = Navigator::instance());

/// Watches the main window: a close while the open workspace has unsaved code asks first, and
/// the window closes once the code is settled.
class WindowCloseGuard : public QObject {
    Q_OBJECT
public:
    /// Installs itself on `window`, which owns it.
    explicit WindowCloseGuard(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> askThenClose();

    QWidget* m_window;
    bool m_asking = false;
    bool m_settled = false;
};

} // namespace Velmora
