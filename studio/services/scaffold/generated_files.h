#pragma once

#include "models/project.h"

namespace Velmora {

class ScaffoldWriter;

/// The files generated from the project record rather than copied from templates: the router and
/// access table from the page plan, the models from the schema, and the package manifest, theme
/// and icons from the design. Each writes through the job's writer; blocking.
namespace GeneratedFiles {

/// `app/lib/app/router.g.dart`, then the access table.
void writeRouter(ScaffoldWriter& writer, const VelmoraProject& project);
/// `api/src/access.g.js`.
void writeApiAccess(ScaffoldWriter& writer, const VelmoraProject& project);
/// `api/src/models/`: one file per table and the index; every other .js file there is deleted.
void writeModels(ScaffoldWriter& writer, const VelmoraProject& project);
/// The logo asset, `app/pubspec.yaml`, `app/lib/core/theme.dart` and `app/lib/core/icons.dart`,
/// then the launcher icons and the native names.
void writeBranding(ScaffoldWriter& writer, const VelmoraProject& project);
/// The app's name in the Android, iOS, web and Windows projects (each file patched in place when
/// it exists); a changed Windows binary name clears the Windows build caches.
void writeNativeNames(ScaffoldWriter& writer, const VelmoraProject& project);

/// The title with only printable ASCII, no double quote or backslash; "App" when nothing is left.
QString plainTitle(const QString& title);
/// The title with &, ", < and > written as XML entities.
QString xmlTitle(const QString& title);

/// `assets/logo.<ext>` for a project whose logo file exists; empty otherwise.
QString logoAsset(const VelmoraProject& project);
/// "#3f51b5", " 3F51B5 " -> 0x3F51B5; none for anything but six hexadecimal digits.
std::optional<quint32> parseHexColor(const QString& text);

} // namespace GeneratedFiles
} // namespace Velmora
