#pragma once

#include "services/build_errors.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace Velmora {

class CodeEditor;
class CodeEditorPane;
class WorkspaceController;

/// The editor of one tab of the page code view, and what it was made for: one file at one
/// `filesRevision`. Showing another file, or the same file after the studio rewrote files, makes
/// a fresh editor. Its text is the file's unsaved edit, else the file on disk read off the UI
/// thread; until then it is read-only. What the user types becomes the file's unsaved edit in
/// the workspace, and Save in the editor saves the file.
class PageFileEditor : public QObject {
    Q_OBJECT
public:
    /// Editors go into `host` (a widget with a box layout); `name` names each editor pane.
    PageFileEditor(WorkspaceController& workspace, QWidget* host, QString name, QObject* parent = nullptr);
    ~PageFileEditor() override;

    /// Shows the project-relative file.
    void show(const QString& path);
    /// Drops the editor (its server stops).
    void drop();

    CodeEditor* editor() const;
    const QString& path() const { return m_path; }
    /// Whether the editor holds its file's text.
    bool isLoaded() const { return m_loaded; }
    /// Gives the editor the check's problems for its file, and reveals the opened problem once
    /// when it is in this file.
    void syncProblems();

Q_SIGNALS:
    /// The editor got its text.
    void opened(const QString& path);

private:
    QCoro::Task<> load(quint64 generation, QString path);
    void open(const QString& text);

    WorkspaceController& m_workspace;
    QWidget* m_host;
    QString m_name;
    CodeEditorPane* m_pane = nullptr;
    QString m_path;
    int m_filesRevision = -1;
    quint64 m_generation = 0; // a read for an editor that went is dropped
    bool m_loaded = false;
    std::optional<Problem> m_revealed;
};

} // namespace Velmora
