#pragma once

#include "models/project.h"

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

namespace Velmora {

/// The projects on disk: one folder per project under `projectsRoot` (the documents folder +
/// "Velmora/Projects"), named `slugify(name)` and holding its velmora.json.
///
/// `projects` changes only through refreshProjects, which reads every project file off the UI
/// thread (several at a time) and lists them newest `updatedAt` first. The records in the list
/// carry no database password: whoever opens one loads it again with VelmoraProject::load.
/// create and deleteProject change the disk and then read the list again.
class ProjectsController : public QObject {
    Q_OBJECT
public:
    /// An empty root means the user's documents folder + "Velmora/Projects". Only tests and
    /// tools give their own; there is no setting for it.
    explicit ProjectsController(QString projectsRoot = {}, QObject* parent = nullptr);
    ~ProjectsController() override;

    /// Fixes the projects root, creates it with its parents and lists the projects.
    void onInit();

    const QList<VelmoraProject>& projects() const { return m_projects; }
    bool loading() const { return m_loading; }
    QString projectsRoot() const { return m_projectsRoot; }

    /// Reads every project folder again. A folder whose file cannot be read or parsed is left
    /// out; a file with a missing or invalid uid gets its new uid written back. `loading` is set
    /// meanwhile and cleared also when the root cannot be listed (that failure is thrown). A
    /// newer refresh supersedes one still running.
    QCoro::Task<> refreshProjects();

    /// Makes, saves and returns a new project in folderFor(name), with the trimmed name and
    /// concept, a copy of the settings and tables, the accounts table found in them and the
    /// design; then lists the projects again. Throws ProjectException when that folder already
    /// holds a project, IoException when it cannot be written (and leaves no folder behind).
    QCoro::Task<VelmoraProject> create(QString name, QString conceptText, DbSettings settings,
        AppDesign design, QList<TableInfo> tables = {});

    /// Removes the project's folder with everything in it, frees the project's development
    /// ports (PortAllocator), then lists the projects again. Links inside the folder are removed,
    /// never followed; a folder that is itself a link loses only the link. A folder that does
    /// not exist only refreshes the list. The database is left alone. Throws IoException when
    /// the folder is not one of the projects folder's own or could not be removed completely;
    /// the ports are kept then.
    QCoro::Task<> deleteProject(VelmoraProject project);

    /// projectsRoot joined with slugify(name).
    QString folderFor(const QString& name) const;
    /// true when folderFor(name) exists as a folder (checked at once, on the calling thread).
    bool nameTaken(const QString& name) const;

    static QString defaultProjectsRoot();

    void setProjects(QList<VelmoraProject> projects);
    void setLoading(bool loading);

Q_SIGNALS:
    void projectsChanged();
    void loadingChanged();

private:
    /// refreshProjects for callers that have nothing to tell the user when it fails.
    QCoro::Task<> refreshQuietly();

    QString m_projectsRoot;
    QList<VelmoraProject> m_projects;
    bool m_loading = false;
    quint64 m_generation = 0;
};

} // namespace Velmora
