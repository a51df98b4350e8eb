#pragma once

#include "controllers/app_files.h"
#include "controllers/run_session.h"
#include "controllers/workspace_state.h"
#include "controllers/workspace_types.h"
#include "core/delay.h"
#include "core/serial_queue.h"
#include "models/build_run.h"
#include "models/project.h"
#include "services/ai/ai_client.h"
#include "services/ai/ai_log.h"
#include "services/db/database_client.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace Velmora {

/// The controller of one open project. The workspace route makes it when it is pushed and
/// closes it when it is popped. It owns the project record, decides which stages are done, runs
/// one long action at a time under a visible busy label, and saves the project after each
/// change.
///
/// Flows are coroutines that run under `_guard` (one action with a label) or `_tracked` (a
/// multi-step run shown as progress), change `project()` in place and then `_save` or
/// `_persist`. Failures never escape `_guard`: they become error toasts and the tracked run's
/// failure text.
///
/// The core holds the project, the busy label, the tracked run, saving, the AI client and its
/// log. Everything else the screens show lives in one small state object per area (view,
/// schema draft, review, assistant, check), each with its own `changed` signal; the getters
/// below keep the fields' names and read from those objects. To add an area:
///   1. put its observable state in a class of its own in workspace_state.h (getters, setters
///      through setObserved, one `changed` signal) and own one here with an accessor;
///   2. write its flows as members in a file of their own, workspace_<area>.cpp, listed in this
///      header under a heading of the area;
///   3. where a flow needs work done elsewhere (files the scaffold writes, a tool), call it through
///      an injected collaborator such as AppFiles, never through a virtual method here, so tests
///      and unbuilt parts give their own.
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
    /// The writers of the built app's files that follow the project.
    AppFiles& appFiles() { return *m_appFiles; }
    void setAppFiles(std::unique_ptr<AppFiles> files);

    bool designOnOpen() const { return m_designOnOpen; }
    bool seedOnApply() const { return m_seedOnApply; }
    void setSeedOnApply(bool seed) { m_seedOnApply = seed; }

    // The areas' state.
    ViewState& viewState() { return m_viewState; }
    const ViewState& viewState() const { return m_viewState; }
    SchemaDraftState& schemaDraft() { return m_schemaDraft; }
    const SchemaDraftState& schemaDraft() const { return m_schemaDraft; }
    ReviewState& review() { return m_review; }
    const ReviewState& review() const { return m_review; }
    AssistantState& assistant() { return m_assistant; }
    const AssistantState& assistant() const { return m_assistant; }
    CheckState& check() { return m_check; }
    const CheckState& check() const { return m_check; }
    CodeEditsState& codeEdits() { return m_codeEdits; }
    const CodeEditsState& codeEdits() const { return m_codeEdits; }

    // The fields by name.
    WorkspaceView view() const { return m_viewState.view(); }
    const std::optional<QString>& selectedPageId() const { return m_viewState.selectedPageId(); }
    bool sidebarOpen() const { return m_viewState.sidebarOpen(); }
    bool assistantOpen() const { return m_viewState.assistantOpen(); }
    WorkspaceView viewBeforeTerminal() const { return m_viewState.viewBeforeTerminal(); }
    const QString& sqlDraft() const { return m_schemaDraft.sqlDraft(); }
    const QString& sqlSummary() const { return m_schemaDraft.sqlSummary(); }
    const std::optional<ScriptResult>& lastApply() const { return m_schemaDraft.lastApply(); }
    const std::optional<AuthInfo>& designedAuth() const { return m_schemaDraft.designedAuth(); }
    const std::optional<SchemaChange>& schemaChange() const { return m_schemaDraft.schemaChange(); }
    const std::optional<PendingEdit>& pendingEdit() const { return m_review.pendingEdit(); }
    const std::optional<AppChange>& appChange() const { return m_review.appChange(); }
    const QList<AssistantMessage>& messages() const { return m_assistant.messages(); }
    const QMap<QString, QList<PageSuggestion>>& suggestions() const { return m_assistant.suggestions(); }
    const QHash<QString, QSet<QString>>& suggestionsSeen() const { return m_assistant.suggestionsSeen(); }
    const std::optional<QString>& ideasFor() const { return m_assistant.ideasFor(); }
    const std::optional<BuildErrors>& buildErrors() const { return m_check.buildErrors(); }
    const std::optional<Timestamp>& checkedAt() const { return m_check.checkedAt(); }
    const std::optional<Problem>& openedProblem() const { return m_check.openedProblem(); }

    // The core's own observable state.
    const QString& busy() const { return m_busy; }
    void setBusy(const QString& label);
    /// The tracked run shown as progress. Its steps change in place; runChanged tells.
    const std::shared_ptr<BuildRun>& run() const { return m_run; }
    void setRun(std::shared_ptr<BuildRun> run);
    int filesRevision() const { return m_filesRevision; }
    void bumpFilesRevision();
    int revision() const { return m_revision; }
    /// Tells the screens that project fields changed in memory.
    void bumpRevision();

    // Stages and navigation inside the workspace.
    /// The stage of the view; none while the terminal is shown.
    std::optional<Stage> currentStage() const { return stageOf(view()); }
    /// The view of the stage bar: the one behind the terminal while it is shown.
    WorkspaceView stageView() const
    {
        return view() == WorkspaceView::terminal ? viewBeforeTerminal() : view();
    }
    PageSpec* selectedPage();
    StageState stageState(Stage stage) const;
    void goTo(Stage stage);
    void showSchema() { m_viewState.setView(WorkspaceView::schema); }
    void showPlan() { m_viewState.setView(WorkspaceView::plan); }
    void showShip() { m_viewState.setView(WorkspaceView::ship); }
    void selectPage(const QString& id);
    void toggleSidebar() { m_viewState.setSidebarOpen(!sidebarOpen()); }
    void toggleAssistant() { m_viewState.setAssistantOpen(!assistantOpen()); }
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

    // Code edits (workspace_code.cpp).
    /// Saves the unsaved edits of the given files (all of them when none are given), then runs
    /// afterCodeChange. Whether every one of them was saved.
    QCoro::Task<bool> saveEdits(std::optional<QStringList> paths = std::nullopt);
    /// saveEdits without the hot reload and check that follow: for leaving the workspace.
    /// Files are written one after another; each drops its unsaved edit unless the edit changed
    /// meanwhile. A failure stops the save (an error toast) and leaves the rest unsaved. While a
    /// save runs, another does nothing and gives false.
    QCoro::Task<bool> _saveEdits(std::optional<QStringList> paths = std::nullopt);

    // The development database and the schema (workspace_schema.cpp).
    /// A new client for the project's current settings.
    std::unique_ptr<DatabaseClient> db() const { return DatabaseClient::of(m_project.db); }
    /// Creates the database when missing, reads its tables into the project, finds the accounts
    /// table and saves; a built app gets the files that follow the schema rewritten.
    QCoro::Task<> _readSchema();
    /// `_readSchema` under the busy guard.
    QCoro::Task<> reloadSchema();
    /// Takes new connection settings: the built app's environment file first, then the project
    /// (saved), then the schema of the new database.
    QCoro::Task<> changeDatabase(DbSettings settings);
    /// The row count of each of the project's tables; -1 for a table whose count failed.
    QCoro::Task<QMap<QString, qint64>> tableRowCounts();
    /// Asks the AI to design the tables (none yet) or to change them; the SQL becomes the draft.
    QCoro::Task<> askSchema(QString instruction);
    /// Forgets the SQL draft and its summary.
    void discardSqlDraft();
    /// Runs the script on the development database in order, without a transaction, stopping at
    /// the first failure, then reads the schema back (also after a failure). When every
    /// statement went in: the app change's database step is marked done, sample data follows
    /// once when asked for at creation, and an unbuilt app with an accounts table is built.
    QCoro::Task<> applySql(QString sql);
    /// Asks the AI for a sign-in accounts table (or the columns on an existing table of people).
    QCoro::Task<> addAccountsTable();
    void dismissSchemaChange() { m_schemaDraft.setSchemaChange(std::nullopt); }
    /// Hands the kept schema change to the AI as an app-wide change.
    QCoro::Task<> updatePagesForSchema();

    // Sample data (workspace_seed.cpp).
    /// Asks the AI for sample rows for the tables (all of them when none are given) and inserts
    /// them in one transaction.
    QCoro::Task<> seedData(std::optional<QStringList> only = std::nullopt);
    /// Up to 50 existing ids of each table the chosen tables link to that is not chosen itself.
    QCoro::Task<QMap<QString, QStringList>> _parentIds(QStringList chosen);

    // Running the generated app and API in the studio's terminals (workspace_runs.cpp).
    /// Runs the app on a device; with `apiUrl` it talks to that API instead of the local one.
    QCoro::Task<> runApp(QString deviceId, std::optional<QString> apiUrl = std::nullopt);
    /// Runs the API (installing its packages first when they are missing).
    QCoro::Task<> runApi();
    QCoro::Task<> stopApp();
    QCoro::Task<> stopApi();
    /// Hot-reloads a running app; unless quiet, says whether it could.
    QCoro::Task<> hotReload(bool quiet = false);
    /// Moves the API to another port, restarting a running API and reloading a running app.
    QCoro::Task<> changeApiPort(int port);
    bool appRunning() const;
    bool apiRunning() const;
    /// Shows the terminal in the main area, on the given session when there is one.
    void showTerminal(std::optional<RunSession> session = std::nullopt);
    /// Returns to the view the terminal replaced.
    void hideTerminal();
    void toggleTerminal();

    // The build check (workspace_check.cpp).
    /// Shows the check view, checking quietly when there is no result yet.
    void showCheck();
    /// Checks the generated app for errors; none when the check did not run. A loud check says
    /// when the app is clean; a quiet one asked for inside another flow runs under that flow's
    /// busy label, and one asked for while a check runs makes that check run once more.
    QCoro::Task<std::optional<BuildErrors>> checkForErrors(bool quiet);
    /// Selects the page that owns the problem's file, with the problem as the one opened.
    void openProblem(const Problem& problem);
    /// Asks the AI to fix the result's error files that pages own (only those in `onlyFiles`,
    /// when given), as a tracked run; the answer waits for review as the pending edit.
    QCoro::Task<> fixWithAi(BuildErrors result, std::optional<QStringList> onlyFiles = std::nullopt);
    /// One fix: the files with the rest of their pages' files and the log go to the AI; what it
    /// changes in those pages' files becomes the pending edit.
    QCoro::Task<> _fix(BuildErrors result, QStringList files);
    /// Runs the check itself and keeps its result.
    QCoro::Task<BuildErrors> _check();

    // The base app (workspace_scaffold.cpp).
    /// The one-click build: the base app and the plan (at the same time, each when due), the
    /// look the plan chose, every planned page, then a quiet check. Shown as a tracked run.
    QCoro::Task<> buildApp();
    /// Reserves the API's port when the project has none, then writes the base app for the
    /// first time, showing each step as the busy label.
    QCoro::Task<> _scaffold();
    /// Brings an older generated app up to the current scaffold version, under the busy guard.
    QCoro::Task<> _upgradeScaffold();
    /// After the accounts table or the sign-in options changed: the API's environment file, then
    /// the sign-in options of the API and the app, when the app is built.
    QCoro::Task<> _writeAuthFiles();

    // The app's look (workspace_branding.cpp).
    /// Stores the given design choices and a new or removed logo; a built app gets its manifest,
    /// theme, icons, launcher icons, native names and router rewritten. Then a quiet hot reload.
    QCoro::Task<> updateBranding(BrandingChange change);

    // Planning and writing pages (workspace_plan.cpp). Pages are named by id: a page may leave
    // the plan while a flow waits, so no flow holds a pointer into `pages` across a wait.
    /// Plans the pages with the AI, as a tracked run.
    QCoro::Task<> planPages();
    /// Writes one page, as a tracked run.
    QCoro::Task<> generatePage(QString pageId);
    /// Writes every page not written yet, then checks the build, as a tracked run.
    QCoro::Task<> generateAll();
    /// Asks the AI for the plan and takes it: the look it chose where none is set, the sign-in
    /// page, and the new page list keeping the written pages. With `persist` the plan is saved.
    QCoro::Task<> _plan(bool persist = true);
    /// Writes the given pages (every code page when none), four at a time; false when none
    /// needed writing. One failing page fails only itself; an expired session stops them all.
    QCoro::Task<bool> _generatePages(std::optional<QStringList> pageIds = std::nullopt);
    /// Writes one page with the AI.
    QCoro::Task<> _generate(QString pageId);
    /// Writes the files the page owns (off the UI thread); others are ignored.
    QCoro::Task<> _writeCodeFiles(QString pageId, QList<CodeFile> files);
    /// The app's display name, else the project's name.
    QString appTitle() const;

    // The plan's pages (workspace_pages.cpp).
    /// Adds a page to the plan under a free id and writes it.
    QCoro::Task<> addPage(
        QString purpose, PagePattern pattern, QStringList roles, bool showInMenu, QString title);
    /// The id addPage gives a page of that title.
    QString newPageId(const QString& title) const;
    /// Ids that name files every app shares, so no page may have them.
    static bool isReservedPageId(const QString& id);
    /// The slug of the title ("page_" before a digit or a reserved name), with "_2", "_3", ...
    /// until it is not in `taken`.
    static QString freePageId(const QString& title, const QSet<QString>& taken);
    /// "/" + the id with "-" for "_".
    static QString routeOf(const QString& pageId);
    /// Deletes a page (never the sign-in page) with its route file and folder.
    QCoro::Task<> deletePage(QString pageId);
    /// Moves a page `delta` places in the plan, clamped to the list.
    QCoro::Task<> movePage(QString pageId, int delta);
    /// After a page's details were changed in place: saves and rewrites the router.
    QCoro::Task<> updatePageSpec();
    /// Sets or clears (none: the project's) a page's own transition.
    QCoro::Task<> changePageTransition(QString pageId, std::optional<AppTransition> transition);
    /// Puts the default sign-in screens and their API back.
    QCoro::Task<> resetSignIn();
    /// Saves the accounts-table mapping and the files that follow it.
    QCoro::Task<> updateAuth(AuthInfo auth);
    /// The page's existing files, project-relative: its route file, then the ".dart" files in
    /// its folder with the entry file first. Reads the disk; follows no link.
    QStringList pageFiles(const PageSpec& page) const;
    /// The first code page that owns the path, or none.
    const PageSpec* ownerOf(const QString& path) const;
    /// The last check's problems in the files of each page, by page id.
    struct PageProblems {
        int errors = 0;
        int problems = 0;
    };
    /// Counted once per check result and plan, however many screens ask.
    const QHash<QString, PageProblems>& problemsByPage() const;
    /// Whether some page owns the path (its route file or a ".dart" file in its folder).
    bool isFixable(const QString& path) const { return ownerOf(path) != nullptr; }

    // AI edits and app changes (workspace_edits.cpp).
    /// The choices an edit tries out; they are kept when the edit is applied.
    struct EditChoices {
        std::optional<ListChoice> list;
        std::optional<SignInLayout> signInLayout;
        std::optional<AuthOptions> authOptions;
    };
    /// Asks the AI to change a written page; the answer waits for review as the pending edit.
    /// Whether the request went through (also when the AI changed nothing).
    QCoro::Task<bool> editPage(
        QString pageId, QString instruction, bool announce = true, EditChoices choices = {});
    /// Asks again for the pending edit, with the user's words on what to do instead.
    QCoro::Task<> reviseEdit(QString text);
    /// Writes the ticked files of the pending edit (only their ticked changes) and its deletions.
    QCoro::Task<> applyPendingEdit();
    void discardPendingEdit() { m_review.setPendingEdit(std::nullopt); }
    /// Asks the AI what an app-wide change takes; the answer waits as the app change.
    QCoro::Task<> askApp(QString text);
    /// Carries out the ticked steps of the app change: the database first, then new pages and
    /// edits of existing ones.
    QCoro::Task<> carryOutAppChange();
    void discardAppChange() { m_review.setAppChange(std::nullopt); }
    /// Ideas for a page (more of them, keeping the earlier ones, with `more`).
    QCoro::Task<> suggestFeatures(QString pageId, bool more);
    /// Removes one idea (by its serial) from the page's cards.
    void dismissSuggestion(const QString& pageId, quint64 serial);
    /// Asks for the edit an idea describes; the card goes when the request went through.
    QCoro::Task<> applySuggestion(QString pageId, quint64 serial);

    // Choices that rebuild written code (workspace_choices.cpp).
    QCoro::Task<> changeListFeatures(QString pageId, ListChoice choice);
    /// What to ask the AI to change a list page to the choice; none when nothing differs.
    static std::optional<QString> listFeaturesInstruction(const PageSpec& page, const ListChoice& choice);
    QCoro::Task<> changeSignInLayout(SignInLayout layout);
    static QString signInLayoutInstruction(SignInLayout layout);
    /// New sign-in options; `photo` asks for a photo column on the accounts table.
    QCoro::Task<> changeAuthOptions(AuthOptions options, bool photo = false);
    static QString authOptionsInstruction(const AuthOptions& old, const AuthOptions& now);
    /// Adds nullable columns to the accounts table and reads the schema back. Whether it did.
    QCoro::Task<bool> _addAccountColumns(QList<QPair<QString, QString>> columns, QStringList unique);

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
    /// Appends to an assistant conversation unless the text is blank.
    void _say(const ConversationId& conversation, const QString& text, bool fromUser = false)
    {
        m_assistant.say(conversation, text, fromUser);
    }
    /// Saves the project now.
    QCoro::Task<> _save();
    /// Rewrites the router (when scaffolded) and saves, behind every earlier persist.
    QCoro::Task<> _persist();

Q_SIGNALS:
    void busyChanged();
    void runChanged();
    void filesRevisionChanged();
    void revisionChanged();

private:
    /// Counts a flow in flight, so close() can wait for it.
    class FlowScope;
    void recordFailure(const QString& title, const QString& detail);
    void showFailure(const QString& label, std::exception_ptr error);
    void flowEnded();
    QCoro::Task<> _designSchema(QString prompt, bool first);
    /// A pending edit whose page left the plan can never be reviewed: it goes.
    void dropEditOfMissingPage();
    /// The page, looked up again after a wait; throws a sentence when it left the plan meanwhile.
    PageSpec& _pageStill(const QString& pageId);
    /// The pages step (every page not written yet), then, when it wrote any, the check step.
    QCoro::Task<> _writePagesThenCheck();
    QCoro::Task<> _editPage(QString pageId, QString instruction, EditChoices choices);
    QCoro::Task<> _editPages(QString instruction, QList<AppChangeStep> steps);
    struct EditQueue;
    QCoro::Task<> editWorker(std::shared_ptr<EditQueue> queue);
    QCoro::Task<> _suggest(QString pageId, bool more);
    /// The page's files with their content, read off the UI thread.
    QCoro::Task<QList<CodeFile>> readPageFiles(QString pageId);
    /// What of an answer is worth reviewing for the page: changed owned files, owned deletions.
    struct Reviewable {
        QList<FileChange> changes;
        QStringList deletions;
    };
    QCoro::Task<Reviewable> _reviewable(QString pageId, QList<CodeFile> sent, PageEditResult answer);
    static QString _readyToReview(qsizetype count);
    void _keepListChoice(const QString& pageId, const ListChoice& choice);
    void _keepSignInLayout(SignInLayout layout);
    QCoro::Task<> _keepAuthOptions(AuthOptions options);

    VelmoraProject m_project;
    AiLog m_aiLog;
    std::unique_ptr<AiClient> m_ai;
    AiClient::Options m_aiOptions;
    Delay m_delay = realDelay();
    std::unique_ptr<AppFiles> m_appFiles;
    bool m_designOnOpen = false;
    bool m_seedOnApply = false;

    ViewState m_viewState;
    SchemaDraftState m_schemaDraft;
    ReviewState m_review;
    AssistantState m_assistant;
    CheckState m_check;
    CodeEditsState m_codeEdits;

    QString m_busy;
    std::shared_ptr<BuildRun> m_run;
    int m_filesRevision = 0;
    int m_revision = 0;
    mutable std::optional<QHash<QString, PageProblems>> m_problemsByPage;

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
