/*
 * Runs the database connection dialog as a coroutine. The form edits a copy of the settings, the
 * dialog is awaited, and only an accepted "Save" hands the copy to the workspace's changeDatabase.
 */
#include "pages/workspace/database_dialog.h"

#include "controllers/workspace_controller.h"
#include "core/toasts.h"
#include "widgets/app_dialog.h"
#include "widgets/db_settings_form.h"

#include <QPointer>
#include <QPushButton>

#include <exception>

namespace Velmora {

QCoro::Task<bool> showDatabaseDialog(WorkspaceController& workspace, QWidget* host)
{
    QPointer<WorkspaceController> guard(&workspace);
    // The form edits this copy; the project keeps its settings until "Save".
    DbSettings edited = workspace.project().db;
    DbSettingsForm::Options formOptions;
    // The database kind can't change once the project has tables.
    formOptions.lockType = !workspace.project().tables.isEmpty();
    formOptions.pickExisting = false;
    QPointer<DbSettingsForm> form = new DbSettingsForm(edited, formOptions);

    QPushButton* cancel = AppDialog::actionButton(QStringLiteral("Cancel"), QVariant());
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    // Save answers true, while Cancel answers an invalid QVariant; only a valid true result goes
    // on.
    QPushButton* save = AppDialog::actionButton(QStringLiteral("Save"), true, QStringLiteral("filled"));
    save->setObjectName(QStringLiteral("dialogSave"));
    save->setDefault(true);
    AppDialogOptions options;
    options.width = 620;
    options.actions = { cancel, save };

    const QVariant result = co_await showAppDialog(host, form, QStringLiteral("Database connection"), options);
    // The form may still be answering a test; it must not outlive the settings it edits.
    delete form.data();
    // Rechecked after the await, because the workspace may be gone or closing by then.
    if (!guard || guard->isClosing() || !result.isValid() || !result.toBool())
        co_return false;

    try {
        co_await guard->changeDatabase(edited);
    } catch (const std::exception& e) {
        Toasts::error(QStringLiteral("Could not save the project"), QString::fromUtf8(e.what()));
        co_return false;
    }
    co_return true;
}

} // namespace Velmora
