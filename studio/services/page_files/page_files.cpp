#include "services/page_files/page_files.h"

#include "io_utils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace Velmora::PageFiles {

namespace {

const QLatin1String kRoutesFolder("api/src/routes");

/// The project folder as given, to walk from, and resolved, to compare with.
struct ProjectRoot {
    QString folder;
    QString resolved; // empty when there is no such folder
};

ProjectRoot rootOf(const QString& projectFolder)
{
    const QFileInfo info(projectFolder);
    return { QDir::cleanPath(info.absoluteFilePath()), info.isDir() ? info.canonicalFilePath() : QString() };
}

bool isWithin(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

enum class Kind { missing, file, folder, link, other };

/// A project-relative path on the disk, and why it must not be touched (the end of a sentence
/// that starts with the path; empty when it may be).
struct Place {
    QString absolute;
    Kind kind = Kind::missing;
    QString refusal;
};

/// Walks `relative` from the project folder without following a link. Every folder on the way
/// that exists must be a real folder, not a link, and the deepest of them, resolved, must lie
/// inside the resolved `area` or on the way from the resolved project folder down to it;
/// otherwise the place carries `outside` as its refusal. Says what the path itself is.
Place locate(const ProjectRoot& root, const QString& relative, const QString& area, const QString& outside)
{
    Place place;
    place.absolute = root.folder + QLatin1Char('/') + relative;
    const QStringList segments = relative.split(QLatin1Char('/'));
    QString walked;
    QString deepestFolder = root.folder;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        walked += (i == 0 ? QString() : QStringLiteral("/")) + segments.at(i);
        const QFileInfo info(root.folder + QLatin1Char('/') + walked);
        if (i + 1 == segments.size()) {
            place.kind = info.isSymLink() ? Kind::link
                : info.isDir()            ? Kind::folder
                : info.isFile()           ? Kind::file
                : info.exists()           ? Kind::other
                                          : Kind::missing;
            break;
        }
        if (info.isSymLink()) {
            place.refusal = QStringLiteral("leads through the link %1").arg(walked);
            return place;
        }
        if (!info.exists())
            break;
        if (!info.isDir()) {
            place.refusal = QStringLiteral("lies under %1, which is not a folder").arg(walked);
            return place;
        }
        deepestFolder = info.absoluteFilePath();
    }
    const QString resolved = QFileInfo(deepestFolder).canonicalFilePath();
    const QString resolvedArea = root.resolved + QLatin1Char('/') + area;
    const bool onTheWay
        = isWithin(resolved, root.resolved) && resolvedArea.startsWith(resolved + QLatin1Char('/'));
    if (resolved.isEmpty() || !(isWithin(resolved, resolvedArea) || onTheWay))
        place.refusal = outside;
    return place;
}

QString pageFolder(const PageSpec& page)
{
    return page.uiDir().chopped(1);
}

/// Where a path the page owns may be written: the routes folder or the page's folder.
Place locateOwned(const ProjectRoot& root, const PageSpec& page, const QString& path)
{
    if (path == page.apiFile())
        return locate(root, path, kRoutesFolder, QStringLiteral("is not inside the routes folder"));
    return locate(root, path, pageFolder(page), QStringLiteral("is not inside the page's folder"));
}

[[noreturn]] void refuse(const QString& subject, const QString& reason, const QString& consequence)
{
    throw IoException(QStringLiteral("%1 %2, so %3.").arg(subject, reason, consequence).toStdString());
}

void deleteFile(const Place& place, const QString& path)
{
    QFile file(place.absolute);
    if (!file.remove())
        throw IoException(
            QStringLiteral("Could not delete %1: %2.").arg(path, file.errorString()).toStdString());
}

} // namespace

QStringList list(const QString& projectFolder, const PageSpec& page)
{
    const ProjectRoot root = rootOf(projectFolder);
    if (!page.hasSafeId() || root.resolved.isEmpty())
        return {};

    QStringList files;
    const QString route = page.apiFile();
    const Place routePlace = locateOwned(root, page, route);
    if (routePlace.refusal.isEmpty() && routePlace.kind == Kind::file)
        files.append(route);

    const QString folder = pageFolder(page);
    const Place folderPlace = locate(root, folder, folder, QStringLiteral("is not inside the page's folder"));
    if (!folderPlace.refusal.isEmpty() || folderPlace.kind != Kind::folder)
        return files;
    QStringList dartFiles;
    // Without FollowSymlinks the walk never enters a linked folder, and NoSymLinks leaves out
    // linked files.
    QDirIterator entries(
        folderPlace.absolute, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString relative = folder + entries.next().mid(folderPlace.absolute.size());
        if (page.owns(relative))
            dartFiles.append(relative);
    }
    std::sort(dartFiles.begin(), dartFiles.end());
    if (dartFiles.removeOne(page.entryFile()))
        dartFiles.prepend(page.entryFile());
    return files + dartFiles;
}

void write(const QString& projectFolder, const PageSpec& page, const QString& path, const QString& content)
{
    const QString notWritten = QStringLiteral("it was not written");
    if (!page.owns(path))
        refuse(path, QStringLiteral("is not one of the page's files"), notWritten);
    const ProjectRoot root = rootOf(projectFolder);
    if (root.resolved.isEmpty()) {
        throw IoException(QStringLiteral("Could not write %1: the project folder %2 does not exist.")
                              .arg(path, QDir::toNativeSeparators(projectFolder))
                              .toStdString());
    }
    const Place place = locateOwned(root, page, path);
    if (!place.refusal.isEmpty())
        refuse(path, place.refusal, notWritten);
    if (place.kind == Kind::link)
        refuse(path, QStringLiteral("is a link"), notWritten);
    if (place.kind == Kind::folder)
        refuse(path, QStringLiteral("is a folder"), notWritten);
    // The writer fills "<file>.tmp" first, and opening that would follow a link.
    if (QFileInfo(place.absolute + QStringLiteral(".tmp")).isSymLink())
        refuse(path + QStringLiteral(".tmp"), QStringLiteral("is a link"),
            path + QStringLiteral(" was not written"));
    writeFileAtomically(place.absolute, content);
}

bool remove(const QString& projectFolder, const PageSpec& page, const QString& path)
{
    const QString notDeleted = QStringLiteral("it was not deleted");
    if (!page.owns(path))
        refuse(path, QStringLiteral("is not one of the page's files"), notDeleted);
    const ProjectRoot root = rootOf(projectFolder);
    if (root.resolved.isEmpty())
        return false;
    const Place place = locateOwned(root, page, path);
    if (!place.refusal.isEmpty())
        refuse(path, place.refusal, notDeleted);
    if (place.kind == Kind::missing)
        return false;
    if (place.kind == Kind::folder)
        refuse(path, QStringLiteral("is a folder"), notDeleted);
    deleteFile(place, path); // a link goes as a link
    return true;
}

void removePage(const QString& projectFolder, const PageSpec& page)
{
    if (!page.hasSafeId()) {
        try {
            page.requireSafeId();
        } catch (const ProjectException& error) {
            throw IoException(error.what());
        }
    }
    const ProjectRoot root = rootOf(projectFolder);
    if (root.resolved.isEmpty())
        return;

    // Everything is checked before anything goes.
    const QString notDeleted = QStringLiteral("the page was not deleted");
    const QString folder = pageFolder(page);
    const Place folderPlace
        = locate(root, folder, folder, QStringLiteral("is not in the project's app/lib/features folder"));
    if (!folderPlace.refusal.isEmpty())
        refuse(folder, folderPlace.refusal, notDeleted);
    if (folderPlace.kind == Kind::file || folderPlace.kind == Kind::other)
        refuse(folder, QStringLiteral("is not a folder"), notDeleted);
    const QString route = page.apiFile();
    const Place routePlace = locateOwned(root, page, route);
    if (!routePlace.refusal.isEmpty())
        refuse(route, routePlace.refusal, notDeleted);
    if (routePlace.kind == Kind::folder)
        refuse(route, QStringLiteral("is a folder"), notDeleted);

    if (routePlace.kind != Kind::missing)
        deleteFile(routePlace, route);
    // A page folder that is a link loses only the link.
    removeTreeNoFollow(folderPlace.absolute, folder);
}

} // namespace Velmora::PageFiles
