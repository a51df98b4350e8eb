#pragma once

#include "core/observable.h"
#include "models/project_records.h"
#include "pages/workspace/workspace_hooks.h"
#include "widgets/studio/basics.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace Velmora {

class ElidedLabel;
class ErDiagramView;
class GrowingTextField;
class SegmentedTabs;
class SqlEditorPanel;
class WorkspaceController;

/// The workspace's view of the Data stage: the connection and its actions in the top bar, the
/// AI prompt box, then whichever notices apply (the schema change, the SQL draft, the missing
/// sign-in table, ready to build, the failed apply) above the main area: the SQL editor, the
/// empty state without tables, or the ER diagram.
///
/// It follows the schema draft, the busy label and the project (coalesced); every action button
/// is disabled while the workspace is busy. The SQL editor's text is the view's own: it starts
/// as the draft and every new draft replaces it, raising the editor's version.
class SchemaView : public QWidget {
    Q_OBJECT
public:
    enum class MainArea { sqlEditor, emptyState, diagram };

    SchemaView(WorkspaceController& workspace, const WorkspaceHooks& hooks, QWidget* parent = nullptr);
    ~SchemaView() override;

    MainArea mainArea() const { return m_area; }
    bool sqlTabSelected() const { return m_area == MainArea::sqlEditor; }
    const QString& sqlText() const { return m_sqlText; }
    int editorVersion() const { return m_editorVersion; }
    bool showSql() const { return m_showSql; }
    /// Chooses the SQL tab (or the diagram).
    void setShowSql(bool show);
    /// Sends the prompt box's text to the AI when it is not blank and nothing runs.
    void sendPrompt();

    SegmentedTabs* tabs() const { return m_tabs; }
    ElidedLabel* connectionLabel() const { return m_connection; }
    QPushButton* connectionButton() const { return m_connectionButton; }
    QPushButton* signInButton() const { return m_signIn; }
    QPushButton* sampleDataButton() const { return m_sampleData; }
    QPushButton* syncButton() const { return m_sync; }
    GrowingTextField* promptField() const { return m_prompt; }
    QPushButton* askButton() const { return m_ask; }
    QLabel* busyLabel() const { return m_busy; }

    QWidget* changeNotice() const { return m_changeNotice; }
    QLabel* changeTitle() const { return m_changeTitle; }
    QLabel* changeBody() const { return m_changeBody; }
    QPushButton* updatePagesButton() const { return m_updatePages; }

    QWidget* draftPanel() const { return m_draftPanel; }
    QLabel* draftTitle() const { return m_draftTitle; }
    QLabel* draftSummary() const { return m_draftSummary; }
    QPushButton* discardButton() const { return m_discard; }
    QPushButton* viewSqlButton() const { return m_viewSql; }
    QPushButton* applyDraftButton() const { return m_applyDraft; }

    QWidget* signInWarning() const { return m_signInWarning; }
    QWidget* readyPanel() const { return m_readyPanel; }
    QLabel* readyTitle() const { return m_readyTitle; }
    QLabel* readyText() const { return m_readyText; }
    QWidget* failureBox() const { return m_failureBox; }
    QLabel* failureText() const { return m_failureText; }

    SqlEditorPanel* sqlEditor() const { return m_editor; }
    ErDiagramView* diagram() const { return m_diagram; }

private:
    void scheduleRefresh() { m_refresh.schedule(); }
    void refresh();
    void apply(const QString& sql);
    QWidget* makeTopBar();
    QWidget* makePromptBox();
    void makeNotices();
    QWidget* makeEmptyState();

    QPointer<WorkspaceController> m_workspace;
    WorkspaceHooks m_hooks;
    CoalescedCall m_refresh { this, [this] { refresh(); } };

    QString m_sqlText;
    QString m_seenDraft;
    int m_editorVersion = 0;
    int m_loadedVersion = -1;
    bool m_showSql = false;
    MainArea m_area = MainArea::emptyState;
    QList<TableInfo> m_drawnTables;
    QString m_drawnAccounts;
    bool m_drawn = false;

    SegmentedTabs* m_tabs = nullptr;
    ElidedLabel* m_connection = nullptr;
    QPushButton* m_connectionButton = nullptr;
    QPushButton* m_signIn = nullptr;
    QPushButton* m_sampleData = nullptr;
    QPushButton* m_sync = nullptr;

    GrowingTextField* m_prompt = nullptr;
    QPushButton* m_ask = nullptr;
    QWidget* m_busyRow = nullptr;
    QLabel* m_busy = nullptr;

    StudioCard* m_changeNotice = nullptr;
    QLabel* m_changeTitle = nullptr;
    QLabel* m_changeBody = nullptr;
    QPushButton* m_notNow = nullptr;
    QPushButton* m_updatePages = nullptr;

    StudioCard* m_draftPanel = nullptr;
    QLabel* m_draftTitle = nullptr;
    QLabel* m_draftSummary = nullptr;
    QPushButton* m_discard = nullptr;
    QPushButton* m_viewSql = nullptr;
    QPushButton* m_applyDraft = nullptr;

    StudioCard* m_signInWarning = nullptr;
    QPushButton* m_addAccounts = nullptr;
    QPushButton* m_chooseTable = nullptr;

    StudioCard* m_readyPanel = nullptr;
    QLabel* m_readyTitle = nullptr;
    QLabel* m_readyText = nullptr;
    QPushButton* m_build = nullptr;

    StudioCard* m_failureBox = nullptr;
    QLabel* m_failureText = nullptr;

    QStackedWidget* m_main = nullptr;
    SqlEditorPanel* m_editor = nullptr;
    QWidget* m_empty = nullptr;
    QPushButton* m_readTables = nullptr;
    QPushButton* m_design = nullptr;
    ErDiagramView* m_diagram = nullptr;
};

} // namespace Velmora
