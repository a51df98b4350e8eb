#pragma once

#include "models/project_records.h"

#include <QString>
#include <QStringList>

/// The files of one page of a built app, as the AI's answers reach them: its API route file
/// ("api/src/routes/<id>.js") and the ".dart" files in its folder ("app/lib/features/<id>/").
/// Paths come from the AI, so besides `PageSpec::owns` (no "..", no absolute path), nothing here
/// follows a link out of the page: a write lands only where the nearest existing ancestor of the
/// file, resolved, lies in the page's resolved folder, and never through a link; a delete removes
/// a link as a link. Blocking file work: call off the UI thread.
namespace Velmora::PageFiles {

/// The page's existing files, project-relative and "/"-separated: the route file when it is a
/// file, then every ".dart" file under the page folder, the entry file first and the rest in
/// text order. Follows no link (a linked file or folder is left out, so a cycle cannot hang it).
QStringList list(const QString& projectFolder, const PageSpec& page);

/// Writes `content` (UTF-8, atomically, creating folders) to a project-relative path the page
/// owns. Throws IoException with a sentence naming the path when the page does not own it, when
/// the file or a folder on the way is a link, or when the folder it would land in lies outside
/// the page's folder (or the routes folder, for the route file).
void write(const QString& projectFolder, const PageSpec& page, const QString& path, const QString& content);

/// Deletes one file the page owns; a link is removed as a link. Whether something was removed.
/// Throws IoException when the page does not own the path or the file could not be deleted.
bool remove(const QString& projectFolder, const PageSpec& page, const QString& path);

/// Deletes the page's route file and its folder with everything in it; links inside are removed
/// as links, never followed. Throws IoException, deleting nothing, when the folder's resolved
/// parent is not the project's resolved "app/lib/features".
void removePage(const QString& projectFolder, const PageSpec& page);

} // namespace Velmora::PageFiles
