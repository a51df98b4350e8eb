/*
 * Guards leaving the workspace while it has unsaved code. askAboutUnsavedCode shows the
 * three-button dialog and maps its result to a choice. settleUnsavedCode asks only when there are
 * edits, then discards, saves or refuses. Going home and closing the main window both go through
 * it. The close guard refuses the close, asks on a later turn of the event loop, and closes the
 * window again itself once the code is settled.
 */
#include "pages/workspace/unsaved_code_question.h"

#include "controllers/workspace_controller.h"
#include "core/detach.h"
#include "core/registry.h"
#include "navigation.h"
#include "widgets/app_dialog.h"
#include "widgets/studio/basics.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

namespace Velmora {

QCoro::Task<UnsavedCodeChoice> askAboutUnsavedCode(QWidget* host, int files)
{
    // The singular wording is used for exactly one file; for example, 3 gives "3 files have
    // changes…".
    auto* text
        = makeLabel(files == 1 ? QStringLiteral("One file has changes that are not saved yet.")
                               : QStringLiteral("%1 files have changes that are not saved yet.").arg(files),
            QStringLiteral("soft"));
    text->setWordWrap(true);
    // Cancel carries an invalid QVariant, the same as dismissing the dialog, so both give cancel.
    QPushButton* cancel = AppDialog::actionButton(QStringLiteral("Cancel"), QVariant());
    cancel->setObjectName(QStringLiteral("unsavedCancel"));
    QPushButton* discard = AppDialog::actionButton(
        QStringLiteral("Discard"), int(UnsavedCodeChoice::discard), QStringLiteral("danger"));
    discard->setObjectName(QStringLiteral("unsavedDiscard"));
    QPushButton* save = AppDialog::actionButton(
        QStringLiteral("Save all"), int(UnsavedCodeChoice::saveAll), QStringLiteral("filled"));
    save->setObjectName(QStringLiteral("unsavedSaveAll"));
    save->setDefault(true);
    AppDialogOptions options;
    options.width = 460;
    options.actions = { cancel, discard, save };
    const QVariant value = co_await showAppDialog(host, text, QStringLiteral("Save your changes?"), options);
    if (!value.isValid())
        co_return UnsavedCodeChoice::cancel;
    // Any other result is the choice that was stored as an int on its button.
    co_return UnsavedCodeChoice(value.toInt());
}

QCoro::Task<bool> settleUnsavedCode(QPointer<WorkspaceController> workspace, QWidget* host)
{
    if (!workspace || !workspace->codeEdits().hasEdits())
        co_return true;
    const UnsavedCodeChoice choice
        = co_await askAboutUnsavedCode(host, int(workspace->codeEdits().edits().size()));
    // Checked again after the dialog, since the workspace may have gone while the question was
    // open.
    if (!workspace)
        co_return true; // the workspace went meanwhile, and its edits with it
    switch (choice) {
    case UnsavedCodeChoice::cancel:
        co_return false;
    case UnsavedCodeChoice::discard:
        workspace->codeEdits().discard();
        co_return true;
    case UnsavedCodeChoice::saveAll:
        break;
    }
    const bool saved = co_await workspace->_saveEdits();
    // A workspace that went away during the save counts as settled, whatever the save returned.
    co_return saved || !workspace;
}

QCoro::Task<> goHomeSettlingCode(QWidget* host, Navigator& navigator)
{
    QPointer<WorkspaceController> workspace = Registry::find<WorkspaceController>();
    if (!co_await settleUnsavedCode(workspace, host))
        co_return;
    Navigation::goHome(navigator);
}

WindowCloseGuard::WindowCloseGuard(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
}

bool WindowCloseGuard::eventFilter(QObject* watched, QEvent* event)
{
    // m_settled lets the guard's own close through.
    if (watched != m_window || event->type() != QEvent::Close || m_settled)
        return false;
    const WorkspaceController* workspace = Registry::find<WorkspaceController>();
    // While a question is pending, every further close is refused, even if the edits are gone by
    // then, so that question decides.
    if (!m_asking && (!workspace || !workspace->codeEdits().hasEdits()))
        return false;
    event->ignore();
    if (!m_asking) {
        // Asked once the close has been refused, not inside its delivery.
        m_asking = true;
        QMetaObject::invokeMethod(
            this, [this] { detach(askThenClose()); }, Qt::QueuedConnection);
    }
    return true;
}

QCoro::Task<> WindowCloseGuard::askThenClose()
{
    QPointer<WindowCloseGuard> self(this);
    m_asking = true;
    const bool settled = co_await settleUnsavedCode(Registry::find<WorkspaceController>(), m_window);
    if (!self)
        co_return;
    // Cleared even on cancel, so a later close asks again.
    m_asking = false;
    if (!settled)
        co_return;
    // Set only around this close, so the filter lets it pass.
    m_settled = true;
    m_window->close();
    m_settled = false; // a close that something else refused may be asked again
}

} // namespace Velmora
