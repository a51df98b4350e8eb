#pragma once

#include "controllers/workspace_types.h"
#include "core/delay.h"
#include "core/serial_queue.h"
#include "models/build_run.h"
#include "models/project.h"
#include "models/schema_change.h"
#include "models/working_records.h"
#include "services/ai/ai_client.h"
#include "services/ai/ai_log.h"
#include "services/build_errors.h"
#include "services/db/database_client.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace Velmora {

/// The controller of one open project. The workspace route makes it when it is pushed and
/// closes it when it is popped. It owns the project record and every piece of workspace state
/// the screens show, decides which stages are done, runs one long action at a time under a
/// visible busy label, and saves the project after each change.
///
/// Flows are coroutines that run under `_guard` (one action with a label) or `_tracked` (a
/// multi-step run shown as progress), change `project()` in place and then `_save` or
/// `_persist`. Failures never escape `_guard`: they become error toasts and the tracked run's
/// failure text.
class WorkspaceController : public QObject {
    Q_OBJECT
public:
    /// The studio's scaffold version; older projects are upgraded when opened.
    static constexpr int kScaffoldVersion = 19;

    explicit WorkspaceController(VelmoraProject project, bool designOnOpen = false, bool seedOnApply = false,
        QObject* parent = nullptr);
    ~WorkspaceController() override;

    /// Chooses the first view.
    void onInit();
    /// After the first frame: the schema design asked for at creation, then the scaffold upgrade.
    void onReady();
    /// The route is leaving: requests in flight are cancelled and nothing more is shown.
    void onClose();
    /// onClose, then deletes the controller: at once when no flow runs, else once the flows
    /// still running have ended.
    void close();
    bool isClosing() const { return m_closing; }

    // The project and its services.
    VelmoraProject& project() { return m_project; }
    const VelmoraProject& project() const { return m_project; }
    AiLog& aiLog() { return m_aiLog; }
    /// The AI client, made on first use with the workspace's log as its record sink.
    AiClient& ai();
    /// Options for the AI client made on first use (tests point it at a service and skip waits).
    void setAiOptions(AiClient::Options options) { m_aiOptions = std::move(options); }
    /// The wait used by the workspace's own timers and retries.
    void setDelay(Delay delay) { m_delay = std::move(delay); }
    const Delay& delay() const { return m_delay; }

    bool designOnOpen() const { return m_designOnOpen; }
    bool seedOnApply() const { return m_seedOnApply; }
    void setSeedOnApply(bool seed) { m_seedOnApply = seed; }

    // Observable state.
    WorkspaceView view() const { return m_view; }
    void setView(WorkspaceView view);
    const std::optional<QString>& selectedPageId() const { return m_selectedPageId; }
    void setSelectedPageId(std::optional<QString> id);
    bool sidebarOpen() const { return m_sidebarOpen; }
    void setSidebarOpen(bool open);
    bool assistantOpen() const { return m_assistantOpen; }
    void setAssistantOpen(bool open);
    const QString& busy() const { return m_busy; }
    void setBusy(const QString& label);
    /// The tracked run shown as progress. Its steps change in place; runChanged tells.
    const std::shared_ptr<BuildRun>& run() const { return m_run; }
    void setRun(std::shared_ptr<BuildRun> run);
    const QString& sqlDraft() const { return m_sqlDraft; }
    void setSqlDraft(const QString& sql);
    const QString& sqlSummary() const { return m_sqlSummary; }
    void setSqlSummary(const QString& summary);
    const std::optional<ScriptResult>& lastApply() const { return m_lastApply; }
    void setLastApply(std::optional<ScriptResult> result);
    const std::optional<AuthInfo>& designedAuth() const { return m_designedAuth; }
    void setDesignedAuth(std::optional<AuthInfo> auth) { m_designedAuth = std::move(auth); }
    const std::optional<SchemaChange>& schemaChange() const { return m_schemaChange; }
    void setSchemaChange(std::optional<SchemaChange> change);
    const std::optional<PendingEdit>& pendingEdit() const { return m_pendingEdit; }
    void setPendingEdit(std::optional<PendingEdit> edit);
    /// Ticks or unticks one file of the edit under review.
    void setChangeAccepted(const QString& path, bool accepted);
    const std::optional<AppChange>& appChange() const { return m_appChange; }
    void setAppChange(std::optional<AppChange> change);
    /// Ticks or unticks one step of the proposed app change.
    void setAppChangeStepTicked(int index, bool ticked);
    const QMap<QString, QList<PageSuggestion>>& suggestions() const { return m_suggestions; }
    void setSuggestions(QMap<QString, QList<PageSuggestion>> suggestions);
    QHash<QString, QSet<QString>>& suggestionsSeen() { return m_suggestionsSeen; }
    const std::optional<QString>& ideasFor() const { return m_ideasFor; }
    void setIdeasFor(std::optional<QString> pageId);
    const std::optional<BuildErrors>& buildErrors() const { return m_buildErrors; }
    void setBuildErrors(std::optional<BuildErrors> result);
    const std::optional<Timestamp>& checkedAt() const { return m_checkedAt; }
    void setCheckedAt(std::optional<Timestamp> at) { m_checkedAt = at; }
    const std::optional<Problem>& openedProblem() const { return m_openedProblem; }
    void setOpenedProblem(std::optional<Problem> problem);
    const QList<AssistantMessage>& messages() const { return m_messages; }
    int filesRevision() const { return m_filesRevision; }
    void bumpFilesRevision();
    int revision() const { return m_revision; }
    /// Tells the screens that project fields changed in memory.
    void bumpRevision();
    WorkspaceView viewBeforeTerminal() const { return m_viewBeforeTerminal; }
    void setViewBeforeTerminal(WorkspaceView view) { m_viewBeforeTerminal = view; }

    // Stages and navigation inside the workspace.
    /// The stage of the view; none while the terminal is shown.
    std::optional<Stage> currentStage() const { return stageOf(m_view); }
    /// The view of the stage bar: the one behind the terminal while it is shown.
    WorkspaceView stageView() const
    {
        return m_view == WorkspaceView::terminal ? m_viewBeforeTerminal : m_view;
    }
    PageSpec* selectedPage();
    StageState stageState(Stage stage) const;
    void goTo(Stage stage);
    void showSchema() { setView(WorkspaceView::schema); }
    void showPlan() { setView(WorkspaceView::plan); }
    void showShip() { setView(WorkspaceView::ship); }
    /// Shows the check view, checking quietly when there is no result yet.
    void showCheck();
    void selectPage(const QString& id);
    void toggleSidebar() { setSidebarOpen(!m_sidebarOpen); }
    void toggleAssistant() { setAssistantOpen(!m_assistantOpen); }
    bool isBusy() const { return !m_busy.isEmpty(); }

    // Tracked runs.
    /// Clears the run and runs its retry action.
    QCoro::Task<> retryRun();
    void dismissRun() { setRun(nullptr); }

    // Files.
    /// The content of a project-relative file; empty when it does not exist or is not a safe path.
    QString readFile(const QString& path) const;
    /// Writes the file (creating folders), stamps the project and saves it.
    QCoro::Task<> saveFile(QString path, QString text);
    /// After code changed: a quiet hot reload of a running app, then a quiet build check.
    QCoro::Task<> afterCodeChange();

    // The development database.
    /// A new client for the project's current settings.
    std::unique_ptr<DatabaseClient> db() const { return DatabaseClient::of(m_project.db); }
    /// Creates the database when missing, reads its tables into the project, finds the accounts
    /// table and saves; a built app gets the files that follow the schema rewritten.
    QCoro::Task<> _readSchema();
    /// `_readSchema` under the busy guard.
    QCoro::Task<> reloadSchema();
    /// The row count of each of the project's tables; -1 for a table whose count failed.
    QCoro::Task<QMap<QString, qint64>> tableRowCounts();

    // Running the generated app and API in the studio's terminals (workspace_runs.cpp).
    /// Runs the app on a device; with `apiUrl` it talks to that API instead of the local one.
    QCoro::Task<> runApp(QString deviceId, std::optional<QString> apiUrl = std::nullopt);
    /// Runs the API (installing its packages first when they are missing).
    QCoro::Task<> runApi();
    QCoro::Task<> stopApp();
    QCoro::Task<> stopApi();
    /// Moves the API to another port, restarting a running API and reloading a running app.
    QCoro::Task<> changeApiPort(int port);
    bool appRunning() const;
    bool apiRunning() const;
    /// Shows the terminal in the main area, on the given session when there is one.
    void showTerminal(std::optional<QString> session = std::nullopt);
    /// Returns to the view the terminal replaced.
    void hideTerminal();
    void toggleTerminal();

    // Flows that other parts of the workspace fill in.
    /// Asks the AI to design (or change) the tables.
    virtual QCoro::Task<> askSchema(QString instruction);
    /// Brings an older generated app up to the current scaffold version.
    virtual QCoro::Task<> upgradeScaffold();
    /// Hot-reloads a running app; unless quiet, says whether it could.
    virtual QCoro::Task<> hotReload(bool quiet = false);
    /// Checks the generated app for errors; none when the check did not run.
    virtual QCoro::Task<std::optional<BuildErrors>> checkForErrors(bool quiet);

    // The machinery of long actions.
    using Action = std::function<QCoro::Task<>()>;
    /// Runs one long action under the busy label. Refused with a toast while another runs.
    /// Returns whether the action ran and succeeded; failures become toasts, never exceptions.
    QCoro::Task<bool> _guard(QString label, Action action);
    /// `_guard` for an action with a result: the result, or none.
    template<typename T>
    QCoro::Task<std::optional<T>> _guardResult(QString label, std::function<QCoro::Task<T>()> action);
    /// Runs the action as a tracked run shown as progress. A run that ends with every step done
    /// disappears; one with a failure stays. The action's failure propagates afterwards.
    QCoro::Task<> _tracked(QString title, QList<RunStep> steps, Action action, BuildRun::Retry retry = {});
    /// Marks the step active, then done or failed with the action.
    QCoro::Task<> _step(RunStep step, Action action);
    void _mark(RunStep step, RunStepState state);
    /// Appends to the assistant conversation unless the text is blank.
    void _say(const QString& id, const QString& text, bool fromUser = false);
    /// Saves the project now.
    QCoro::Task<> _save();
    /// Rewrites the router (when scaffolded) and saves, behind every earlier persist.
    QCoro::Task<> _persist();

Q_SIGNALS:
    void viewChanged();
    void selectedPageIdChanged();
    void sidebarOpenChanged();
    void assistantOpenChanged();
    void busyChanged();
    void runChanged();
    void sqlDraftChanged();
    void sqlSummaryChanged();
    void lastApplyChanged();
    void schemaChangeChanged();
    void pendingEditChanged();
    void appChangeChanged();
    void suggestionsChanged();
    void ideasForChanged();
    void buildErrorsChanged();
    void openedProblemChanged();
    void messagesChanged();
    void filesRevisionChanged();
    void revisionChanged();

protected:
    /// Rewrites the generated app's router from the page plan.
    virtual QCoro::Task<> _rewriteRouter();
    /// Rewrites what a built app derives from the schema: the API's environment file, its
    /// models and the sign-in options.
    virtual QCoro::Task<> _writeSchemaFiles();
    /// Rewrites the API's port in the generated app's files (changeApiPort, for a built app).
    virtual QCoro::Task<> _writeApiPort();

private:
    /// Counts a flow in flight, so close() can wait for it.
    class FlowScope;
    void recordFailure(const QString& title, const QString& detail);
    void showFailure(const QString& label, std::exception_ptr error);
    void flowEnded();

    VelmoraProject m_project;
    AiLog m_aiLog;
    std::unique_ptr<AiClient> m_ai;
    AiClient::Options m_aiOptions;
    Delay m_delay = realDelay();
    bool m_designOnOpen = false;
    bool m_seedOnApply = false;

    WorkspaceView m_view = WorkspaceView::schema;
    std::optional<QString> m_selectedPageId;
    bool m_sidebarOpen = true;
    bool m_assistantOpen = true;
    QString m_busy;
    std::shared_ptr<BuildRun> m_run;
    QString m_sqlDraft;
    QString m_sqlSummary;
    std::optional<ScriptResult> m_lastApply;
    std::optional<AuthInfo> m_designedAuth;
    std::optional<SchemaChange> m_schemaChange;
    std::optional<PendingEdit> m_pendingEdit;
    std::optional<AppChange> m_appChange;
    QMap<QString, QList<PageSuggestion>> m_suggestions;
    QHash<QString, QSet<QString>> m_suggestionsSeen;
    std::optional<QString> m_ideasFor;
    std::optional<BuildErrors> m_buildErrors;
    std::optional<Timestamp> m_checkedAt;
    std::optional<Problem> m_openedProblem;
    QList<AssistantMessage> m_messages;
    int m_filesRevision = 0;
    int m_revision = 0;
    WorkspaceView m_viewBeforeTerminal = WorkspaceView::schema;

    SerialQueue m_persistChain; // persists run one after another
    int m_flows = 0;
    bool m_closing = false;
    bool m_deleteWhenIdle = false;
};

template<typename T>
QCoro::Task<std::optional<T>> WorkspaceController::_guardResult(
    QString label, std::function<QCoro::Task<T>()> action)
{
    std::optional<T> result;
    Action wrapped = [&result, &action]() -> QCoro::Task<> { result = co_await action(); };
    const bool ran = co_await _guard(std::move(label), wrapped);
    if (!ran)
        co_return std::nullopt;
    co_return result;
}

} // namespace Velmora
