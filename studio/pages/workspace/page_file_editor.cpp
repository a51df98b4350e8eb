/*
 * Keeps one code editor pane for one file at one files revision, and replaces the pane when either
 * changes. show() builds the pane read-only, sends typing into the workspace's unsaved edits and
 * Save into saveEdits(), then fills the pane from an existing edit or through load(), which reads
 * the file off the UI thread. A generation counter, raised by every drop(), lets a late read see
 * that its pane is gone and discard its text. When the text arrives, open() enables saving, marks
 * the editor loaded and syncs the build problems for the file's path.
 */
#include "pages/workspace/page_file_editor.h"

#include "controllers/workspace_controller.h"
#include "core/detach.h"
#include "core/off_thread.h"
#include "editors/code_editor.h"

#include <QFile>
#include <QLayout>
#include <QPointer>
#include <QWidget>

namespace Velmora {

namespace {

// Gives an empty string when the file cannot be opened, so an unreadable file opens as an empty
// editor.
QString readTextFile(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(in.readAll());
}

// The workspace is held through a guarded pointer and the path by value, since the detached
// coroutine may outlive the editor; with the workspace gone, nothing is saved.
QCoro::Task<> saveFile(QPointer<WorkspaceController> workspace, QString path)
{
    QStringList paths { path };
    if (workspace)
        co_await workspace->saveEdits(std::move(paths));
}

} // namespace

PageFileEditor::PageFileEditor(WorkspaceController& workspace, QWidget* host, QString name, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_host(host)
    , m_name(std::move(name))
{ }

PageFileEditor::~PageFileEditor()
{
    drop();
}

CodeEditor* PageFileEditor::editor() const
{
    return m_pane ? m_pane->editor() : nullptr;
}

void PageFileEditor::show(const QString& path)
{
    const int revision = m_workspace.filesRevision();
    // Same pane, path and revision means nothing to rebuild, so the existing editor and its state
    // stay.
    if (m_pane && m_path == path && m_filesRevision == revision)
        return;
    drop();
    m_pane = new CodeEditorPane;
    m_pane->setObjectName(m_name);
    m_path = path;
    m_filesRevision = revision;
    CodeEditor* editor = m_pane->editor();
    editor->setReadOnly(true); // until its text is in
    m_host->layout()->addWidget(m_pane);

    connect(editor, &CodeEditor::edited, this,
        [this, path](const QString& text) { m_workspace.codeEdits().setEdit(path, text); });
    connect(editor, &CodeEditor::saveRequested, this, [this, path] { detach(saveFile(&m_workspace, path)); });
    // Once the editor has revealed the problem that is still the workspace's opened one, that
    // opened problem is cleared.
    connect(editor, &CodeEditor::revealed, this, [this] {
        if (m_revealed && m_workspace.openedProblem() == m_revealed)
            m_workspace.check().setOpenedProblem(std::nullopt);
    });

    // An unsaved edit takes precedence over the disk and is shown at once; otherwise the file is
    // read, tagged with the current generation.
    const QMap<QString, QString>& edits = m_workspace.codeEdits().edits();
    const auto edit = edits.constFind(path);
    if (edit != edits.cend())
        open(*edit);
    else
        detach(load(m_generation, path));
}

void PageFileEditor::drop()
{
    // Raising the generation first makes any read still in flight for the old pane throw its text
    // away in load().
    ++m_generation;
    if (m_pane) {
        m_pane->editor()->dispose();
        m_pane->hide();
        m_pane->deleteLater();
        m_pane = nullptr;
    }
    m_path.clear();
    m_filesRevision = -1;
    m_loaded = false;
    m_revealed.reset();
}

QCoro::Task<> PageFileEditor::load(quint64 generation, QString path)
{
    // Two checks cover a stale wait: self catches a destroyed editor, and the generation catches a
    // pane replaced by drop() or show().
    QPointer<PageFileEditor> self(this);
    auto read = [file = m_workspace.project().resolve(path)] { return readTextFile(file); };
    const QString text = co_await offThread(std::move(read));
    if (!self || m_generation != generation)
        co_return;
    // An edit made meanwhile (in another view of the file) is what this editor shows.
    const QMap<QString, QString>& edits = m_workspace.codeEdits().edits();
    const auto edit = edits.constFind(path);
    open(edit != edits.cend() ? *edit : text);
}

void PageFileEditor::open(const QString& text)
{
    CodeEditor* editor = m_pane->editor();
    editor->openFile(m_workspace.project().resolve(m_path), text);
    editor->setSaveEnabled(true);
    m_loaded = true;
    syncProblems();
    Q_EMIT opened(m_path);
}

void PageFileEditor::syncProblems()
{
    // Before open() there is no text to mark, so this does nothing; open() calls it once the text
    // is in.
    if (!m_pane || !m_loaded)
        return;
    QList<Problem> problems;
    if (const std::optional<BuildErrors>& errors = m_workspace.buildErrors()) {
        for (const Problem& problem : errors->problems) {
            if (problem.file == m_path)
                problems.append(problem);
        }
    }
    CodeEditor* editor = m_pane->editor();
    editor->setProblems(problems);
    const std::optional<Problem>& opened = m_workspace.openedProblem();
    // Comparing with m_revealed reveals each opened problem only once, however often problems are
    // synced.
    if (opened && opened->file == m_path && opened != m_revealed) {
        m_revealed = opened;
        editor->reveal(*opened);
    }
}

} // namespace Velmora
