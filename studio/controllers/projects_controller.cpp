#include "controllers/projects_controller.h"

#include "core/off_thread.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>

namespace Velmora {

ProjectsController::ProjectsController(QString projectsRoot, QObject* parent)
    : QObject(parent)
    , m_projectsRoot(std::move(projectsRoot))
{ }

ProjectsController::~ProjectsController() = default;

QString ProjectsController::defaultProjectsRoot()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).filePath(QStringLiteral("Velmora/Projects"));
}

void ProjectsController::onInit()
{
    if (m_projectsRoot.isEmpty())
        m_projectsRoot = defaultProjectsRoot();
    QDir().mkpath(m_projectsRoot);
    refreshProjects();
}

QList<VelmoraProject> ProjectsController::readProjects(const QString& root)
{
    QList<VelmoraProject> projects;
    const QFileInfoList folders = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& folder : folders) {
        if (!QFileInfo::exists(
                QDir(folder.absoluteFilePath()).filePath(QLatin1String(VelmoraProject::kFileName))))
            continue;
        try {
            projects.append(VelmoraProject::readFile(folder.absoluteFilePath()).project);
        } catch (const std::exception&) {
            // A folder whose project file cannot be read is not a project to list.
        }
    }
    std::stable_sort(projects.begin(), projects.end(),
        [](const VelmoraProject& a, const VelmoraProject& b) { return a.updatedAt > b.updatedAt; });
    return projects;
}

QCoro::Task<> ProjectsController::refreshProjects()
{
    const quint64 generation = ++m_generation;
    const QString root = m_projectsRoot;
    QPointer<ProjectsController> self(this);
    setLoading(true);
    QList<VelmoraProject> projects;
    // A named work item: g++ 12 destroys a lambda temporary inside co_await twice.
    auto read = [root] { return readProjects(root); };
    try {
        projects = co_await offThread(std::move(read));
    } catch (...) {
        if (self && generation == self->m_generation)
            self->setLoading(false);
        throw;
    }
    if (!self || generation != self->m_generation)
        co_return; // a newer refresh owns the list
    self->setProjects(std::move(projects));
    self->setLoading(false);
}

void ProjectsController::setProjects(QList<VelmoraProject> projects)
{
    m_projects = std::move(projects);
    Q_EMIT projectsChanged();
}

void ProjectsController::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

} // namespace Velmora
