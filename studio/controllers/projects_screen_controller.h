#pragma once

#include "models/project.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace Velmora {

class ProjectsController;

/// A ready-made example under the composer: its chip label, the project name it suggests and
/// the description it fills in.
struct ProjectStarter {
    QString label;
    QString name;
    QString description;
};

/// The four starters, in the order they are offered.
const QList<ProjectStarter>& projectStarters();

/// Where a project stands, as its card shows it: the stage's index on the five-segment bar and
/// the stage text.
struct ProjectStage {
    int index = 0;
    QString text;
    bool operator==(const ProjectStage&) const = default;
};

/// The first that holds: no tables, not scaffolded (Data); no pages (Plan); pages not all
/// written (Build); else Check.
ProjectStage projectStage(const VelmoraProject& project);

/// The design option's value: the chosen parts (style, layout, colour, icons, notices, theme
/// mode, no theme switch), "Velmora picks" when none, at most two named and the rest counted.
QString designSummary(const AppDesign& design);

/// A database name as a project name: "room_bookings" gives "Room Bookings".
QString nameFromDatabase(const QString& database);

/// The database option's value: "MySQL · localhost / shop", with "(from name)" (describing) or
/// "choose one" (from a database) in place of an empty database name.
QString databaseOptionValue(const DbSettings& settings, bool fromDatabase);

/// A card's second line: the database kind and the page count ("MySQL · 6 pages").
QString projectCardLine(const VelmoraProject& project);

/// "Edited Mar 14, 2026".
QString projectEditedText(const VelmoraProject& project);

/// The state and the flows of the projects screen, apart from its widgets: the composer's
/// fields and options, the tool check, the validation of both ways to start a project, and
/// opening one. The screen shows this state and calls these flows; tests drive them directly.
///
/// A flow that needs the database dialog emits databaseDialogRequested; the screen opens the
/// dialog and hands its result to applyDatabaseSettings. Opening a project pushes "/workspace"
/// with WorkspaceArgs unless the workspace is already the current route.
class ProjectsScreenController : public QObject {
    Q_OBJECT
public:
    explicit ProjectsScreenController(ProjectsController& projects, QObject* parent = nullptr);
    ~ProjectsScreenController() override;

    ProjectsController& projects() const { return m_projects; }

    QString name() const { return m_name; }
    QString description() const { return m_description; }
    /// The connection of the new project; at first the remembered MySQL connection.
    const DbSettings& settings() const { return m_settings; }
    /// The selected mode: false describes a new app, true starts from an existing database.
    bool fromDatabase() const { return m_fromDatabase; }
    bool sampleData() const { return m_sampleData; }
    const AppDesign& design() const { return m_design; }
    QStringList missingTools() const { return m_missingTools; }
    bool toolsChecked() const { return m_toolsChecked; }
    QString error() const { return m_error; }
    bool working() const { return m_working; }
    /// The uid of the project being opened; empty when none is.
    QString opening() const { return m_opening; }

    void setName(const QString& name);
    void setDescription(const QString& description);
    void setSettings(const DbSettings& settings);
    void setFromDatabase(bool fromDatabase);
    void setSampleData(bool sampleData);
    void setDesign(const AppDesign& design);
    void setMissingTools(const QStringList& missingTools);
    void setToolsChecked(bool toolsChecked);
    void setError(const QString& error);
    void setWorking(bool working);
    void setOpening(const QString& uid);

    /// Switches the mode; a switch clears the error and the settings' database name.
    void selectMode(bool fromDatabase);
    /// Fills the name (only when blank) and the description from a starter.
    void applyStarter(const ProjectStarter& starter);
    /// "Save" of the database dialog: the six connection fields come back; from a database, a
    /// blank name becomes the picked database's name in words.
    void applyDatabaseSettings(const DbSettings& edited);

    /// Runs the tool check (ignored while one runs) and keeps the names of the missing tools.
    QCoro::Task<> checkTools();
    /// Starts a project in the selected mode.
    QCoro::Task<> start();
    /// From the description: validates, creates the project and opens it with the database
    /// design asked for and sample rows as chosen.
    QCoro::Task<> startFromDescription();
    /// From the database: validates, reads its tables, remembers the connection, creates the
    /// project with them and opens it. Nothing is created when the tables cannot be read.
    QCoro::Task<> startFromDatabase();
    /// Opens a project in the workspace; ignored while another is being opened. With `reload`
    /// the project is first read again from its folder (with its password), so the workspace
    /// never gets a stale record from the list.
    QCoro::Task<> openProject(
        VelmoraProject project, bool design = false, bool seed = false, bool reload = true);

Q_SIGNALS:
    void nameChanged();
    void descriptionChanged();
    void settingsChanged();
    void fromDatabaseChanged();
    void sampleDataChanged();
    void designChanged();
    void missingToolsChanged();
    void toolsCheckedChanged();
    void errorChanged();
    void workingChanged();
    void openingChanged();
    /// A flow found the connection incomplete: the screen opens the database dialog.
    void databaseDialogRequested();

private:
    QCoro::Task<> loadRememberedSettings();
    /// After a project was created: the composer starts over.
    void resetComposer();
    /// Creates the project and opens it; a refusal ends as the error line.
    QCoro::Task<> createAndOpen(QString name, QString description, DbSettings settings,
        QList<TableInfo> tables, bool design, bool seed);

    ProjectsController& m_projects;
    QString m_name;
    QString m_description;
    DbSettings m_settings;
    bool m_settingsEdited = false;
    bool m_fromDatabase = false;
    bool m_sampleData = true;
    AppDesign m_design;
    QStringList m_missingTools;
    bool m_toolsChecked = false;
    bool m_checkingTools = false;
    QString m_error;
    bool m_working = false;
    QString m_opening;
};

} // namespace Velmora
