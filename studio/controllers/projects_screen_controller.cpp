/*
 * Holds the state of the projects screen's composer (name, description, database connection,
 * design, mode) and runs the flows that turn it into a project and open its workspace. Free
 * helpers beside it word what the screen shows: starters, stage, design summary and card lines.
 * Both start flows check their input, set `working` and end in createAndOpen, which creates
 * through ProjectsController, resets the composer and hands off to openProject. Each flow that
 * awaits keeps a QPointer to the screen and touches no member once it is gone; `m_working` and
 * `m_opening` keep a second flow from starting while one runs.
 */
#include "controllers/projects_screen_controller.h"

#include "controllers/projects_controller.h"
#include "controllers/tool_check.h"
#include "core/detach.h"
#include "core/observable.h"
#include "core/toasts.h"
#include "naming.h"
#include "navigation.h"
#include "services/db/database_client.h"
#include "services/db/remembered_connections.h"

#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <exception>

namespace Velmora {

namespace {

// The text of what() is read as UTF-8 and shown to the user as it is, so thrown messages are
// finished sentences.
QString messageOf(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

// Rules the screen shows ----------------------------------------------------------------------------

const QList<ProjectStarter>& projectStarters()
{
    // Built once, on the first call; applyStarter takes a starter's name only while the name field
    // is empty, but always its description.
    static const QList<ProjectStarter> starters {
        { QStringLiteral("Room bookings"), QStringLiteral("Room Bookings"),
            QStringLiteral("A booking system for a small co-working space. Members book meeting rooms by "
                           "the hour, staff see today's bookings on a dashboard and record payments.") },
        { QStringLiteral("Inventory & stock"), QStringLiteral("Stock Keeper"),
            QStringLiteral("Stock control for a small shop: products with categories and suppliers, stock "
                           "in and out, low-stock alerts, and a daily sales summary.") },
        { QStringLiteral("Clinic records"), QStringLiteral("Clinic Desk"),
            QStringLiteral("Records for a small clinic: patients, appointments with doctors, visit notes "
                           "and prescriptions. Reception books appointments; doctors see their day.") },
        { QStringLiteral("Event tickets"), QStringLiteral("Event Tickets"),
            QStringLiteral("Ticketing for local events: organisers create events with ticket types and "
                           "prices, attendees buy tickets, and staff check tickets in at the door.") },
    };
    return starters;
}

// The first unmet condition decides: no tables, or tables without the base app, is stage 0; no
// pages is 1; pages not all generated is 2; all generated is 3. Example: 5 pages with 3 generated
// gives 2, "Build · 3 of 5 pages written".
ProjectStage projectStage(const VelmoraProject& project)
{
    if (project.tables.isEmpty())
        return { 0, QStringLiteral("Data · no tables yet") };
    if (!project.scaffolded)
        return { 0, QStringLiteral("Data · base app not created") };
    if (project.pages.isEmpty())
        return { 1, QStringLiteral("Plan · no pages yet") };
    const auto written = std::count_if(project.pages.cbegin(), project.pages.cend(),
        [](const PageSpec& page) { return page.status == PageStatus::generated; });
    if (written < project.pages.size()) {
        return {
            2,
            QStringLiteral("Build · %1 of %2 pages written").arg(qsizetype(written)).arg(project.pages.size())
        };
    }
    return { 3, QStringLiteral("Check · all pages written") };
}

QString designSummary(const AppDesign& design)
{
    // Only choices that are set, or differ from the defaults (material icons, snackbar notices,
    // system theme, theme switch on), are listed.
    QStringList parts;
    if (design.uiStyle)
        parts.append(enumLabel(*design.uiStyle));
    if (design.navLayout)
        parts.append(enumLabel(*design.navLayout));
    if (!design.seedColor.isEmpty())
        parts.append(design.seedColor);
    if (design.iconSet != IconSet::material)
        parts.append(enumLabel(design.iconSet) + QStringLiteral(" icons"));
    if (design.noticeStyle != NoticeStyle::snackbar)
        parts.append(enumLabel(design.noticeStyle));
    if (design.themeMode != AppThemeMode::system)
        parts.append(enumLabel(design.themeMode) + QStringLiteral(" mode"));
    if (!design.themeSwitch)
        parts.append(QStringLiteral("No theme switch"));

    const QString separator = QStringLiteral(" · ");
    if (parts.isEmpty())
        return QStringLiteral("Velmora picks");
    // At most two parts are named and the rest counted: four parts give "first · second · +2
    // more"; none gives "Velmora picks".
    if (parts.size() <= 2)
        return parts.join(separator);
    return parts[0] + separator + parts[1] + QStringLiteral(" · +") + QString::number(parts.size() - 2)
        + QStringLiteral(" more");
}

QString nameFromDatabase(const QString& database)
{
    // Splits on runs of underscores, hyphens and whitespace and upper-cases only each word's first
    // letter: "room_bookings-v2" gives "Room Bookings V2". Empty parts are skipped, so word[0]
    // always exists.
    static const QRegularExpression separators(QStringLiteral("[_\\-\\s]+"));
    QStringList words = database.split(separators, Qt::SkipEmptyParts);
    for (QString& word : words)
        word[0] = word[0].toUpper();
    return words.join(QLatin1Char(' '));
}

QString databaseOptionValue(const DbSettings& settings, bool fromDatabase)
{
    QString database = settings.database;
    // In from-database mode the user must pick a database; otherwise startFromDescription fills it
    // from the project name.
    if (database.isEmpty())
        database = fromDatabase ? QStringLiteral("choose one") : QStringLiteral("(from name)");
    return enumLabel(settings.type) + QStringLiteral(" · ") + settings.host + QStringLiteral(" / ")
        + database;
}

QString projectCardLine(const VelmoraProject& project)
{
    // Example line: "<database type> · 3 pages", or "· no pages yet" when the plan is empty.
    const QString pages = project.pages.isEmpty()
        ? QStringLiteral("no pages yet")
        : QString::number(project.pages.size()) + QStringLiteral(" pages");
    return enumLabel(project.db.type) + QStringLiteral(" · ") + pages;
}

QString projectEditedText(const VelmoraProject& project)
{
    // A fixed English locale keeps the month names the same whatever the system language; the
    // stored time is turned into local time before its date is taken.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("Edited ")
        + english.toString(project.updatedAt.toLocalDateTime().date(), QStringLiteral("MMM d, yyyy"));
}

// The screen's state --------------------------------------------------------------------------------

ProjectsScreenController::ProjectsScreenController(ProjectsController& projects, QObject* parent)
    : QObject(parent)
    , m_projects(projects)
{
    // Detached: the constructor returns at once and the remembered connection arrives later, or
    // never if reading it fails.
    detach(loadRememberedSettings());
}

ProjectsScreenController::~ProjectsScreenController() = default;

QCoro::Task<> ProjectsScreenController::loadRememberedSettings()
{
    QPointer<ProjectsScreenController> self(this);
    DbSettings remembered;
    try {
        // Only the remembered MySQL connection is looked up.
        remembered = co_await RememberedConnections::forType(DbType::mysql);
    } catch (const std::exception&) {
        co_return; // the defaults stay
    }
    // The user (or a flow) may have changed the connection meanwhile; that wins.
    if (!self || self->m_settingsEdited)
        co_return;
    // Everything else comes from the remembered connection, but the database keeps the composer's
    // own value.
    remembered.database = self->m_settings.database;
    // Assigned directly rather than through setSettings, so m_settingsEdited stays false and this
    // load does not count as an edit.
    self->m_settings = remembered;
    Q_EMIT self->settingsChanged();
}

void ProjectsScreenController::setName(const QString& name)
{
    setObserved(this, m_name, name, &ProjectsScreenController::nameChanged);
}

void ProjectsScreenController::setDescription(const QString& description)
{
    setObserved(this, m_description, description, &ProjectsScreenController::descriptionChanged);
}

void ProjectsScreenController::setSettings(const DbSettings& settings)
{
    // Set before the equality check: even an unchanged call stops a pending remembered load from
    // replacing the connection.
    m_settingsEdited = true;
    if (m_settings == settings)
        return;
    m_settings = settings;
    Q_EMIT settingsChanged();
}

void ProjectsScreenController::setFromDatabase(bool fromDatabase)
{
    setObserved(this, m_fromDatabase, fromDatabase, &ProjectsScreenController::fromDatabaseChanged);
}

void ProjectsScreenController::setSampleData(bool sampleData)
{
    setObserved(this, m_sampleData, sampleData, &ProjectsScreenController::sampleDataChanged);
}

void ProjectsScreenController::setDesign(const AppDesign& design)
{
    setObserved(this, m_design, design, &ProjectsScreenController::designChanged);
}

void ProjectsScreenController::setMissingTools(const QStringList& missingTools)
{
    setObserved(this, m_missingTools, missingTools, &ProjectsScreenController::missingToolsChanged);
}

void ProjectsScreenController::setToolsChecked(bool toolsChecked)
{
    setObserved(this, m_toolsChecked, toolsChecked, &ProjectsScreenController::toolsCheckedChanged);
}

void ProjectsScreenController::setError(const QString& error)
{
    setObserved(this, m_error, error, &ProjectsScreenController::errorChanged);
}

void ProjectsScreenController::setWorking(bool working)
{
    setObserved(this, m_working, working, &ProjectsScreenController::workingChanged);
}

void ProjectsScreenController::setOpening(const QString& uid)
{
    setObserved(this, m_opening, uid, &ProjectsScreenController::openingChanged);
}

// Composer actions ----------------------------------------------------------------------------------

void ProjectsScreenController::selectMode(bool fromDatabase)
{
    if (m_fromDatabase == fromDatabase)
        return;
    // Every mode switch clears the error and empties the chosen database, so a database picked in
    // one mode is never carried into the other.
    setFromDatabase(fromDatabase);
    setError({});
    DbSettings settings = m_settings;
    settings.database.clear();
    setSettings(settings);
}

void ProjectsScreenController::applyStarter(const ProjectStarter& starter)
{
    if (m_name.trimmed().isEmpty())
        setName(starter.name);
    setDescription(starter.description);
}

// In from-database mode an empty name is filled from the database: picking "stock_keeper" gives
// "Stock Keeper". A typed name is never replaced.
void ProjectsScreenController::applyDatabaseSettings(const DbSettings& edited)
{
    setSettings(edited);
    if (m_fromDatabase && m_name.trimmed().isEmpty() && !edited.database.isEmpty())
        setName(nameFromDatabase(edited.database));
}

// Mode, sample-data choice, error and the rest of the connection are kept; only the design, name,
// description and database are cleared, and `working` ends.
void ProjectsScreenController::resetComposer()
{
    setWorking(false);
    setDesign(AppDesign());
    setName({});
    setDescription({});
    DbSettings settings = m_settings;
    settings.database.clear();
    setSettings(settings);
}

// Flows ---------------------------------------------------------------------------------------------

QCoro::Task<> ProjectsScreenController::checkTools()
{
    // A second call while one runs returns at once; the flag is cleared only when the screen still
    // exists after the check.
    if (m_checkingTools)
        co_return;
    m_checkingTools = true;
    QPointer<ProjectsScreenController> self(this);
    const QStringList missing = co_await ToolCheck::missingTools();
    if (!self)
        co_return;
    m_checkingTools = false;
    setMissingTools(missing);
    setToolsChecked(true);
}

QCoro::Task<> ProjectsScreenController::start()
{
    // The mode chosen at the moment of the call decides which flow runs.
    if (m_fromDatabase)
        co_await startFromDatabase();
    else
        co_await startFromDescription();
}

QCoro::Task<> ProjectsScreenController::startFromDescription()
{
    // A flow already working makes this call a no-op, so pressing start twice creates one project.
    if (m_working)
        co_return;
    const QString name = m_name.trimmed();
    const QString description = m_description.trimmed();
    if (name.isEmpty() || description.isEmpty()) {
        setError(QStringLiteral("Give the project a name and describe the app."));
        co_return;
    }
    if (m_projects.nameTaken(name)) {
        setError(QStringLiteral("A project with this name already exists."));
        co_return;
    }
    // An empty database name becomes slugify(name); it goes through setSettings, so it counts as
    // an edit and a late remembered load cannot undo it.
    if (m_settings.database.trimmed().isEmpty()) {
        DbSettings settings = m_settings;
        settings.database = slugify(name);
        setSettings(settings);
    }
    // Checked after the database was filled in, so only the other connection fields can still be
    // missing; the dialog is asked for to fill them.
    if (!m_settings.isComplete()) {
        setError(QStringLiteral("Fill in the database connection."));
        Q_EMIT databaseDialogRequested();
        co_return;
    }

    setWorking(true);
    setError({});
    // The workspace is asked to design the app, and seeding follows the sample-data switch; copy()
    // gives the project its own settings.
    co_await createAndOpen(name, description, m_settings.copy(), {}, true, m_sampleData);
}

QCoro::Task<> ProjectsScreenController::startFromDatabase()
{
    if (m_working)
        co_return;
    // Here the connection is checked before the name, since the database to read must be chosen
    // first.
    if (!m_settings.isComplete()) {
        setError(QStringLiteral("Choose the database to build from."));
        Q_EMIT databaseDialogRequested();
        co_return;
    }
    const QString name = m_name.trimmed();
    if (name.isEmpty()) {
        setError(QStringLiteral("Give the project a name."));
        co_return;
    }
    if (m_projects.nameTaken(name)) {
        setError(QStringLiteral("A project with this name already exists."));
        co_return;
    }

    setWorking(true);
    setError({});
    QPointer<ProjectsScreenController> self(this);
    // The client reads these settings while it works; they live in this frame.
    const DbSettings settings = m_settings.copy();
    QList<TableInfo> tables;
    try {
        // The client is made inside the try, so a failure to make it is reported like a failed
        // read, with the database name in front.
        const std::unique_ptr<DatabaseClient> client = DatabaseClient::of(settings);
        tables = co_await client->readSchema();
    } catch (const std::exception& error) {
        if (self) {
            self->setWorking(false);
            self->setError(QStringLiteral("Could not read ") + settings.database + QStringLiteral(": ")
                + messageOf(error));
        }
        co_return;
    }
    // After a successful read a gone screen stops the flow without creating anything.
    if (!self)
        co_return;
    // A database with no tables gives no project; `working` is cleared so the user can pick again.
    if (tables.isEmpty()) {
        setWorking(false);
        setError(settings.database
            + QStringLiteral(" has no tables. Pick another database, or describe a new app and Velmora "
                             "designs one."));
        co_return;
    }

    try {
        // Remembered only after the schema was read, so only a connection that worked is stored.
        co_await RememberedConnections::remember(settings);
    } catch (const std::exception&) {
        // Not remembering the connection does not stop the project.
    }
    if (!self)
        co_return;
    // The description goes as typed and may be empty (create trims it); neither design nor seeding
    // is asked for, since the tables come from the database.
    co_await createAndOpen(name, m_description, settings, std::move(tables), false, false);
}

QCoro::Task<> ProjectsScreenController::createAndOpen(
    QString name, QString description, DbSettings settings, QList<TableInfo> tables, bool design, bool seed)
{
    QPointer<ProjectsScreenController> self(this);
    ProjectsController& projects = m_projects; // long-lived: outlives the screen
    // Copied before the await, so a design change on screen meanwhile does not reach this project.
    const AppDesign appDesign = m_design;
    VelmoraProject project;
    try {
        // create refreshes the projects list itself; its exception text becomes the screen's
        // error.
        project
            = co_await projects.create(name, description, std::move(settings), appDesign, std::move(tables));
    } catch (const std::exception& error) {
        if (self) {
            self->setWorking(false);
            self->setError(messageOf(error));
        }
        co_return;
    }
    if (!self)
        co_return;
    // Only after a project exists: the composer empties and `working` ends before the workspace
    // opens.
    self->resetComposer();
    co_await self->openProject(std::move(project), design, seed, false);
}

QCoro::Task<> ProjectsScreenController::openProject(
    VelmoraProject project, bool design, bool seed, bool reload)
{
    // One project opens at a time; further calls return at once while m_opening holds a uid.
    if (!m_opening.isEmpty())
        co_return;
    setOpening(project.uid);
    QPointer<ProjectsScreenController> self(this);
    // Records from the list carry no database password, so opening from the list reloads the
    // project file; a just-created project is passed on as it is.
    if (reload) {
        try {
            project = co_await VelmoraProject::load(project.folder);
        } catch (const std::exception& error) {
            Toasts::error(QStringLiteral("Could not open the project"), messageOf(error));
            if (self) {
                self->setOpening({});
                // The list is read again after a failed load, so it shows what is on disk now.
                detach(self->m_projects.refreshProjects());
            }
            co_return;
        }
        if (!self)
            co_return;
    }
    Navigation::openWorkspace(WorkspaceArgs { std::move(project), design, seed });
    // Until this clears, every other openProject call returns at once.
    if (self)
        self->setOpening({});
}

} // namespace Velmora
