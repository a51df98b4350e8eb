#pragma once

#include "controllers/workspace_state.h"
#include "core/observable.h"
#include "pages/workspace/workspace_hooks.h"
#include "services/build_errors.h"

#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace Velmora {

class CodeEditor;
class CodeEditorPane;
class PageCodeHeader;
class PageFileEditor;
class PageNoCodePanel;
class PageNotesBox;
class PagePlanDetails;
class SegmentedTabs;
class WorkspaceController;

/// The workspace's view of one page: its header and actions, then its UI code, API code and
/// plan in tabs, with a code editor for the file in view.
///
/// Everything it shows is the workspace's: the page, its files on disk, the build check's
/// problems, the opened problem and the unsaved edits (kept by path in the workspace's
/// CodeEditsState, so they outlive this view). The view keeps only which UI file is selected
/// and its editors. An editor is made afresh when its file or `filesRevision` changes; its text
/// is the file's unsaved edit, else the file on disk, read off the UI thread. Control+S saves
/// the open file (every unsaved file on the Plan tab) while the view is on screen.
class PageCodeView : public QWidget {
    Q_OBJECT
public:
    PageCodeView(WorkspaceController& workspace, const QString& pageId, const WorkspaceHooks& hooks,
        QWidget* parent = nullptr);
    ~PageCodeView() override;

    const QString& pageId() const { return m_pageId; }
    /// The tab in view (the workspace remembers it for every page).
    CodeTab tab() const;
    /// Chooses a tab, as a click on it does.
    void selectTab(CodeTab tab);
    /// The UI file in view, project-relative; empty when the page has none.
    const QString& selectedUiFile() const { return m_selectedUi; }
    void selectUiFile(const QString& path);
    /// The page's UI files (its files without the API route file).
    const QStringList& uiFiles() const { return m_uiFiles; }
    /// The labels of the file tabs; empty while the strip is hidden.
    QStringList fileTabLabels() const;
    /// Saves what Control+S saves: the open file, or every unsaved file on the Plan tab.
    void saveOpenFile();

    /// The editors of the UI and API tabs (null until made) and whether they hold their text.
    CodeEditor* uiEditor() const;
    CodeEditor* apiEditor() const;
    bool isLoaded(CodeTab tab) const;
    /// Brings everything up to date now (normally coalesced).
    void refresh();

    PageCodeHeader* header() const { return m_header; }
    PageNotesBox* notesBox() const { return m_notes; }
    PageNoCodePanel* noCodePanel() const { return m_noCode; }
    SegmentedTabs* tabs() const { return m_tabs; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* hotReloadButton() const { return m_hotReload; }
    QLabel* noApiLabel() const { return m_noApi; }
    PagePlanDetails* planDetails() const { return m_plan; }

Q_SIGNALS:
    /// An editor got its text and is ready for editing.
    void editorOpened(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const PageSpec* page() const;
    void listFiles();
    void followOpenedProblem();
    void syncFileTabs();
    bool isSaveKey(QObject* watched, QEvent* event) const;

    WorkspaceController& m_workspace;
    QString m_pageId;
    WorkspaceHooks m_hooks;
    CoalescedCall m_refresh;

    QString m_apiFile;
    QStringList m_files;
    QStringList m_uiFiles;
    QString m_selectedUi;
    std::optional<std::pair<int, int>> m_listedAt; // filesRevision and revision of the listing
    std::optional<Problem> m_followed; // the opened problem the tabs last followed
    QStringList m_fileTabsFor;

    PageCodeHeader* m_header;
    PageNotesBox* m_notes;
    QStackedWidget* m_body;
    PageNoCodePanel* m_noCode;
    QWidget* m_code;
    SegmentedTabs* m_tabs;
    QPushButton* m_hotReload;
    QPushButton* m_save;
    QWidget* m_fileStrip;
    QList<QToolButton*> m_fileTabs;
    QStackedWidget* m_tabStack;
    QWidget* m_uiPage;
    QWidget* m_apiPage;
    PageFileEditor* m_ui;
    PageFileEditor* m_api;
    QLabel* m_noApi;
    PagePlanDetails* m_plan;
    QWidget* m_planPage;
};

} // namespace Velmora
