#pragma once

#include "models/enums.h"

#include <QList>
#include <QString>

#include <optional>

/// The icons of the generated app. Pages and the app shell only ever name `AppIcons.<name>`;
/// `app/lib/core/icons.dart` maps each name onto a glyph of the icon set the project picked, so
/// switching sets rewrites that one file and nothing else.
namespace Velmora {

/// One row of the icon table: the member of `AppIcons` that pages use, the Material icon name
/// that page plans give (`PageSpec::icon`), and the glyph of each icon set.
struct AppIconDef {
    QString name;
    QString material;
    QString materialGlyph;
    QString cupertinoGlyph;
    QString lucideGlyph;
    QString hugeGlyph;

    /// The glyph that stands for this row in `set`.
    const QString& glyph(IconSet set) const;
    bool operator==(const AppIconDef&) const = default;
};

/// Every row, in the order icons.dart declares them. The rows the app shell uses are among them,
/// `circle` (the menu's fallback) included.
const QList<AppIconDef>& appIcons();

/// The row whose Material name is `materialName` (a page's icon), or none.
std::optional<AppIconDef> appIconForMenu(const QString& materialName);

/// The text of app/lib/core/icons.dart for an icon set.
QString appIconsFile(IconSet set);

} // namespace Velmora
