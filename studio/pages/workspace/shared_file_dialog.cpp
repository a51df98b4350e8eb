/*
 * Shows a project file read-only. readSharedFile resolves the path inside the project folder and
 * reads it. showSharedFileDialog opens the dialog first, then loadInto runs that read on another
 * thread and either fills the editor or shows the error in its place.
 */
#include "pages/workspace/shared_file_dialog.h"

#include "core/detach.h"
#include "core/off_thread.h"
#include "editors/code_editor.h"
#include "widgets/app_dialog.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>

namespace Velmora {

using namespace Layouting;

namespace {

constexpr int kEditorHeight = 560;

// The editor and the label are held by QPointer because the dialog can close while the read runs;
// if either is gone, the result is dropped.
QCoro::Task<> loadInto(QPointer<CodeEditor> editor, QPointer<QLabel> message, QString folder, QString path)
{
    auto work = [folder, path] { return readSharedFile(folder, path); };
    const SharedFileText read = co_await offThread(std::move(work));
    if (!editor || !message)
        co_return;
    // On error the editor is hidden and only the message is shown.
    if (!read.error.isEmpty()) {
        message->setText(read.error);
        message->show();
        editor->hide();
        co_return;
    }
    editor->showFile(path, read.text);
}

} // namespace

SharedFileText readSharedFile(const QString& projectFolder, const QString& relativePath)
{
    const QString unsafe = QStringLiteral("This file is outside the project folder, so it is not shown.");
    // canonicalFilePath resolves links and returns an empty string for a folder that does not
    // exist; that case is refused, as are an empty or absolute relative path.
    const QString root = QFileInfo(projectFolder).canonicalFilePath();
    if (root.isEmpty() || relativePath.isEmpty() || QDir::isAbsolutePath(relativePath))
        return { {}, unsafe };
    const QFileInfo file(QDir(root).filePath(relativePath));
    // The real location, after every link on the way: it must still be inside the project.
    const QString real = file.canonicalFilePath();
    if (real.isEmpty())
        return { {}, QStringLiteral("The file does not exist any more.") };
    // Checking against root plus a slash rejects sibling folders that share the prefix, such as
    // /p/app2/x under the root /p/app. It also rejects the root itself.
    if (!real.startsWith(root + QLatin1Char('/')))
        return { {}, unsafe };
    if (!QFileInfo(real).isFile())
        return { {}, QStringLiteral("This is not a file.") };
    QFile input(real);
    // The open error carries Qt's own error string.
    if (!input.open(QIODevice::ReadOnly))
        return { {}, QStringLiteral("The file could not be read: ") + input.errorString() };
    // The bytes are decoded as UTF-8, and the error stays empty to mark success.
    return { QString::fromUtf8(input.readAll()), {} };
}

AppDialog* showSharedFileDialog(const QString& projectFolder, const QString& relativePath, QWidget* parent)
{
    auto* content = new QWidget;
    QLabel* note = makeLabel(relativePath
            + QStringLiteral(
                " · read-only. Shared wiring is written from templates; pages build on it but never "
                "change it."),
        QStringLiteral("muted"));
    note->setObjectName(QStringLiteral("sharedFileNote"));
    note->setWordWrap(true);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QLabel* message = makeLabel(QString(), QStringLiteral("error"));
    message->setObjectName(QStringLiteral("sharedFileMessage"));
    message->setWordWrap(true);
    message->hide();
    auto* editor = new CodeEditor;
    editor->setObjectName(QStringLiteral("sharedFileEditor"));
    editor->setReadOnly(true);
    editor->setFixedHeight(kEditorHeight);
    Column { note, Space { 12 }, message, editor }.attachTo(content);

    AppDialogOptions options;
    options.width = 1000;
    auto* dialog = new AppDialog(parent, content, QFileInfo(relativePath).fileName(), options);
    dialog->setObjectName(QStringLiteral("sharedFileDialog"));
    // The dialog is open before the read starts, so this returns while the file is still loading.
    dialog->open();
    detach(loadInto(editor, message, projectFolder, relativePath),
        QStringLiteral("The file could not be shown"));
    return dialog;
}

} // namespace Velmora
