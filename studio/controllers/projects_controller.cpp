#include "controllers/projects_controller.h"

#include "core/credential_store.h"
#include "core/detach.h"
#include "core/observable.h"
#include "core/off_thread.h"
#include "io_utils.h"
#include "naming.h"
#include "services/terminal/port_allocator.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace Velmora {

namespace {

/// One folder of the projects root and what reading its project file gave.
struct ListedFolder {
    QString folder;
    std::optional<VelmoraProject::FileContents> contents;
};
using ListedFolders = std::vector<ListedFolder>;

QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

/// The direct sub-folders of the root. Throws IoException when the root cannot be listed.
std::shared_ptr<ListedFolders> listFolders(const QString& root)
{
    const QFileInfo info(root);
    if (!info.isDir() || !info.isReadable()) {
        throw IoException(
            QStringLiteral("Could not list the projects in %1: the folder %2.")
                .arg(QDir::toNativeSeparators(root),
                    info.exists() ? QStringLiteral("cannot be read") : QStringLiteral("does not exist"))
                .toStdString());
    }
    const QDir dir(root);
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    auto folders = std::make_shared<ListedFolders>();
    folders->reserve(size_t(names.size()));
    for (const QString& name : names)
        folders->push_back({ dir.absoluteFilePath(name), std::nullopt });
    return folders;
}

void readListedFolder(ListedFolder& listed)
{
    try {
        listed.contents = VelmoraProject::readFile(listed.folder);
    } catch (const std::exception&) {
        // No project file, or one that cannot be read or parsed: not a project to list.
    }
}

/// Removes a project folder directly inside `root`; false when there was none. See
/// ProjectsController::deleteProject.
bool removeProjectFolder(const QString& folder, const QString& root)
{
    const QString native = QDir::toNativeSeparators(folder);
    const QFileInfo info(folder);
    const QString name = info.fileName();
    if (folder.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || cleanAbsolute(info.absolutePath()) != cleanAbsolute(root)) {
        throw IoException(QStringLiteral("%1 is not a folder of the projects folder, so it was not deleted.")
                              .arg(native)
                              .toStdString());
    }
    // A link loses only itself: whatever it points to is not the project's to delete.
    return removeTreeNoFollow(folder);
}

/// Gives a project whose file had a missing or invalid uid its new uid on disk, as
/// VelmoraProject::load does: the password first moves to the entry of the new uid, so it is
/// never only in a file that is about to lose it.
QCoro::Task<> persistNewUid(VelmoraProject::FileContents contents)
{
    CredentialStore& store = CredentialStore::instance();
    QString password = contents.project.db.password;
    if (!contents.passwordInFile && !contents.storedUid.isEmpty())
        password = (co_await store.read(VelmoraProject::passwordKey(contents.storedUid))).value_or(QString());
    if (!password.isEmpty())
        co_await store.write(VelmoraProject::passwordKey(contents.project.uid), password);
    const QString file = contents.project.projectFile();
    const QByteArray bytes = contents.project.toFileBytes();
    auto write = [file, bytes] { writeBytesAtomically(file, bytes); };
    co_await offThread(std::move(write));
}

} // namespace

ProjectsController::ProjectsController(QString projectsRoot, QObject* parent)
    : QObject(parent)
    , m_projectsRoot(std::move(projectsRoot))
{ }

ProjectsController::~ProjectsController() = default;

QString ProjectsController::defaultProjectsRoot()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(QDir(documents).filePath(QStringLiteral("Velmora"))).filePath(QStringLiteral("Projects"));
}

void ProjectsController::onInit()
{
    if (m_projectsRoot.isEmpty())
        m_projectsRoot = defaultProjectsRoot();
    QDir().mkpath(m_projectsRoot);
    detach(refreshQuietly());
}

QString ProjectsController::folderFor(const QString& name) const
{
    return QDir(m_projectsRoot).filePath(slugify(name));
}

bool ProjectsController::nameTaken(const QString& name) const
{
    return QFileInfo(folderFor(name)).isDir();
}

QCoro::Task<> ProjectsController::refreshProjects()
{
    const quint64 generation = ++m_generation;
    const QString root = m_projectsRoot;
    QPointer<ProjectsController> self(this);
    const auto current = [&self, generation] { return self && generation == self->m_generation; };
    setLoading(true);

    std::shared_ptr<ListedFolders> folders;
    try {
        auto list = [root] { return listFolders(root); };
        folders = co_await offThread(std::move(list));
        // The files are parsed on the pool, several at a time; each worker writes only its own
        // element, and the list stays alive in this frame until the map has finished.
        co_await QtConcurrent::map(*folders, &readListedFolder);
    } catch (...) {
        if (current())
            self->setLoading(false);
        throw;
    }
    if (!current())
        co_return; // a newer refresh owns the list

    QList<VelmoraProject> projects;
    projects.reserve(qsizetype(folders->size()));
    QList<VelmoraProject::FileContents> renamed;
    for (ListedFolder& listed : *folders) {
        if (!listed.contents)
            continue;
        if (listed.contents->uidReplaced)
            renamed.append(*listed.contents);
        projects.append(std::move(listed.contents->project));
    }
    folders.reset();
    std::stable_sort(projects.begin(), projects.end(),
        [](const VelmoraProject& a, const VelmoraProject& b) { return a.updatedAt > b.updatedAt; });

    // A new uid must reach the disk now, or the next listing would make yet another one.
    for (VelmoraProject::FileContents& contents : renamed) {
        try {
            co_await persistNewUid(std::move(contents));
        } catch (const std::exception&) {
            // The project is listed all the same; the next listing tries again.
        }
    }
    if (!current())
        co_return;
    self->setProjects(std::move(projects));
    self->setLoading(false);
}

QCoro::Task<> ProjectsController::refreshQuietly()
{
    try {
        co_await refreshProjects();
    } catch (const std::exception&) {
        // The list stays as it was; nothing to tell the user from here.
    }
}

QCoro::Task<VelmoraProject> ProjectsController::create(
    QString name, QString conceptText, DbSettings settings, AppDesign design, QList<TableInfo> tables)
{
    const QString folder = folderFor(name);
    const QFileInfo existing(folder);
    if (existing.exists() || existing.isSymLink())
        throw ProjectException("A project with this name already exists.");

    VelmoraProject project = VelmoraProject::create(folder);
    project.name = name.trimmed();
    project.conceptText = conceptText.trimmed();
    project.db = std::move(settings);
    project.tables = std::move(tables);
    project.auth = AuthInfo::resolve(project.tables, std::nullopt);
    design.applyTo(project);

    QPointer<ProjectsController> self(this);
    try {
        co_await project.save();
    } catch (...) {
        // Nothing of a project that could not be written stays behind (the writer leaves no
        // temporary file, so the folder it made is empty).
        QDir().rmdir(folder);
        throw;
    }
    if (self)
        co_await self->refreshQuietly();
    co_return project;
}

QCoro::Task<> ProjectsController::deleteProject(VelmoraProject project)
{
    const QString folder = project.folder;
    const QString root = m_projectsRoot;
    QPointer<ProjectsController> self(this);
    std::exception_ptr failure;
    try {
        auto remove = [folder, root] { return removeProjectFolder(folder, root); };
        // The development ports go with the folder; a project still on the disk keeps them.
        if (co_await offThread(std::move(remove)))
            PortAllocator::release(project.name);
    } catch (...) {
        failure = std::current_exception();
    }
    // Also after a partial removal: the list shows what is left.
    if (self)
        co_await self->refreshQuietly();
    if (failure)
        std::rethrow_exception(failure);
}

void ProjectsController::setProjects(QList<VelmoraProject> projects)
{
    m_projects = std::move(projects);
    Q_EMIT projectsChanged();
}

void ProjectsController::setLoading(bool loading)
{
    setObserved(this, m_loading, loading, &ProjectsController::loadingChanged);
}

} // namespace Velmora
