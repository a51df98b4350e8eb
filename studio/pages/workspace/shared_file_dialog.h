#pragma once

#include <QString>

class QWidget;

namespace Velmora {

class AppDialog;

/// A shared file's text, or why it cannot be shown.
struct SharedFileText {
    QString text;
    QString error; // empty when the text was read
};

/// Reads a project-relative file for viewing (blocking: call it off the UI thread). Refuses a
/// path that leaves the project folder, directly or through a link.
SharedFileText readSharedFile(const QString& projectFolder, const QString& relativePath);

/// A 1000-wide dialog titled with the file's name: the path with a note that shared wiring is
/// never changed here, above a read-only code editor with the file's content, read off the UI
/// thread. Not awaited: the dialog is open when this returns.
AppDialog* showSharedFileDialog(const QString& projectFolder, const QString& relativePath, QWidget* parent);

} // namespace Velmora
