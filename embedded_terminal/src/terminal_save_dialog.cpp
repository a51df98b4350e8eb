/*
 * Runs a modal save dialog over the active window, filtered to one extension, and returns the
 * first chosen path. It returns nothing when the dialog is cancelled or no file was chosen.
 */
#include "terminal_save_dialog.h"

#include <QApplication>
#include <QFileDialog>

namespace Velmora {

std::optional<QString> askForSaveFile(
    const QString& title, const QString& proposedName, const QString& extension)
{
    QFileDialog dialog(QApplication::activeWindow(), title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // For example, the extension "txt" gives the filter "TXT (*.txt)".
    dialog.setNameFilter(QStringLiteral("%1 (*.%2)").arg(extension.toUpper(), extension));
    dialog.setDefaultSuffix(extension);
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace Velmora
