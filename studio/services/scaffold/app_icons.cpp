#include "services/scaffold/app_icons.h"

namespace Velmora {

namespace {

struct RawIcon {
    const char* name;
    const char* material;
    const char* materialGlyph;
    const char* cupertinoGlyph;
    const char* lucideGlyph;
    const char* hugeGlyph;
};

// Name; Material name (what page plans use); glyph in Material, Cupertino, Lucide, Hugeicons.
// The Material glyph is the outlined variant where Flutter has one.
constexpr RawIcon kIcons[] = {
    // Pages' usual icons.
    { "home", "home", "home_outlined", "house", "house", "strokeRoundedHome01" },
    { "dashboard", "dashboard", "dashboard_outlined", "square_grid_2x2", "layoutDashboard",
        "strokeRoundedDashboardSquare01" },
    { "people", "people", "people_outline", "person_2", "users", "strokeRoundedUserGroup" },
    { "person", "person", "person_outline", "person", "user", "strokeRoundedUser" },
    { "group", "group", "groups_outlined", "person_3", "usersRound", "strokeRoundedUserMultiple" },
    { "badge", "badge", "badge_outlined", "person_crop_rectangle", "idCard", "strokeRoundedId" },
    { "business", "business", "business_outlined", "building_2_fill", "building2",
        "strokeRoundedBuilding03" },
    { "store", "store", "store_outlined", "bag", "store", "strokeRoundedStore01" },
    { "storefront", "storefront", "storefront_outlined", "cart", "store", "strokeRoundedStore02" },
    { "inventory", "inventory_2", "inventory_2_outlined", "cube_box", "package", "strokeRoundedPackage" },
    { "category", "category", "category_outlined", "square_stack_3d_up", "shapes",
        "strokeRoundedDashboardSquare02" },
    { "cart", "shopping_cart", "shopping_cart_outlined", "cart", "shoppingCart",
        "strokeRoundedShoppingCart01" },
    { "receipt", "receipt_long", "receipt_long_outlined", "doc_text", "receipt", "strokeRoundedInvoice01" },
    { "payments", "payments", "payments_outlined", "money_dollar_circle", "banknote",
        "strokeRoundedMoney03" },
    { "money", "attach_money", "attach_money", "money_dollar", "dollarSign", "strokeRoundedDollar01" },

    // What the app shell draws.
    { "account", "account_circle", "account_circle_outlined", "person_crop_circle", "circleUser",
        "strokeRoundedUserCircle" },
    { "apps", "apps", "apps_outlined", "circle_grid_3x3", "grip", "strokeRoundedMenuSquare" },
    { "arrowDown", "arrow_downward", "arrow_downward", "arrow_down", "arrowDown",
        "strokeRoundedArrowDown01" },
    { "arrowUp", "arrow_upward", "arrow_upward", "arrow_up", "arrowUp", "strokeRoundedArrowUp01" },
    { "brightnessAuto", "brightness_auto", "brightness_auto_outlined", "circle_lefthalf_fill", "sunMoon",
        "strokeRoundedDarkMode" },
    { "brokenImage", "broken_image", "broken_image_outlined", "photo", "imageOff",
        "strokeRoundedImageNotFound01" },
    { "check", "check", "check", "checkmark", "check", "strokeRoundedTick02" },
    { "checkCircle", "check_circle", "check_circle_outline", "checkmark_circle", "circleCheck",
        "strokeRoundedCheckmarkCircle02" },
    { "chevronLeft", "chevron_left", "chevron_left", "chevron_left", "chevronLeft",
        "strokeRoundedArrowLeft01" },
    { "chevronRight", "chevron_right", "chevron_right", "chevron_right", "chevronRight",
        "strokeRoundedArrowRight01" },
    { "circle", "circle", "circle_outlined", "circle", "circle", "strokeRoundedCircle" },
    { "close", "close", "close", "xmark", "x", "strokeRoundedCancel01" },
    { "darkMode", "dark_mode", "dark_mode_outlined", "moon", "moon", "strokeRoundedMoon02" },
    { "delete", "delete", "delete_outline", "trash", "trash2", "strokeRoundedDelete02" },
    { "edit", "edit", "edit_outlined", "pencil", "pencil", "strokeRoundedEdit02" },
    { "error", "error", "error_outline", "exclamationmark_circle", "circleAlert", "strokeRoundedAlert02" },
    { "gridView", "grid_view", "grid_view_outlined", "square_grid_2x2", "layoutGrid",
        "strokeRoundedGridView" },
    { "inbox", "inbox", "inbox_outlined", "tray", "inbox", "strokeRoundedInbox" },
    { "key", "key", "key_outlined", "lock_shield", "keyRound", "strokeRoundedKey01" },
    { "lightMode", "light_mode", "light_mode_outlined", "sun_max", "sun", "strokeRoundedSun03" },
    { "listView", "view_list", "view_list_outlined", "list_bullet", "list", "strokeRoundedListView" },
    { "lock", "lock", "lock_outline", "lock", "lock", "strokeRoundedSquareLock02" },
    { "logout", "logout", "logout", "square_arrow_right", "logOut", "strokeRoundedLogout01" },
    { "manageAccounts", "manage_accounts", "manage_accounts_outlined", "gear", "userCog",
        "strokeRoundedUserSettings01" },
    { "moreHoriz", "more_horiz", "more_horiz", "ellipsis", "ellipsis", "strokeRoundedMoreHorizontal" },
    { "refresh", "refresh", "refresh", "refresh", "refreshCw", "strokeRoundedRefresh" },
    { "search", "search", "search", "search", "search", "strokeRoundedSearch01" },
    { "sort", "sort", "sort", "sort_down", "arrowUpDown", "strokeRoundedSorting01" },
    { "upload", "upload", "upload_outlined", "cloud_upload", "upload", "strokeRoundedUpload01" },
    { "visibility", "visibility", "visibility_outlined", "eye", "eye", "strokeRoundedView" },
    { "visibilityOff", "visibility_off", "visibility_off_outlined", "eye_slash", "eyeOff",
        "strokeRoundedViewOff" },
};

QList<AppIconDef> buildTable()
{
    QList<AppIconDef> rows;
    rows.reserve(std::size(kIcons));
    for (const RawIcon& raw : kIcons) {
        rows.append(AppIconDef { QString::fromLatin1(raw.name), QString::fromLatin1(raw.material),
            QString::fromLatin1(raw.materialGlyph), QString::fromLatin1(raw.cupertinoGlyph),
            QString::fromLatin1(raw.lucideGlyph), QString::fromLatin1(raw.hugeGlyph) });
    }
    return rows;
}

// The imports and the class that holds the glyphs of each set.
struct SetSource {
    const char* imports;
    const char* glyphClass;
};

SetSource sourceOf(IconSet set)
{
    switch (set) {
    case IconSet::cupertino:
        return { "import 'package:flutter/cupertino.dart';\n", "CupertinoIcons" };
    case IconSet::lucide:
        return { "import 'package:flutter/widgets.dart';\n"
                 "import 'package:lucide_icons_flutter/lucide_icons.dart';\n",
            "LucideIcons" };
    case IconSet::hugeicons:
        return { "import 'package:flutter/widgets.dart';\n"
                 "import 'package:hugeicons/hugeicons.dart';\n",
            "HugeIcons" };
    case IconSet::material:
        break;
    }
    return { "import 'package:flutter/material.dart';\n", "Icons" };
}

} // namespace

const QString& AppIconDef::glyph(IconSet set) const
{
    switch (set) {
    case IconSet::cupertino:
        return cupertinoGlyph;
    case IconSet::lucide:
        return lucideGlyph;
    case IconSet::hugeicons:
        return hugeGlyph;
    case IconSet::material:
        break;
    }
    return materialGlyph;
}

const QList<AppIconDef>& appIcons()
{
    static const QList<AppIconDef> table = buildTable();
    return table;
}

std::optional<AppIconDef> appIconForMenu(const QString& materialName)
{
    for (const AppIconDef& row : appIcons()) {
        if (row.material == materialName)
            return row;
    }
    return std::nullopt;
}

QString appIconsFile(IconSet set)
{
    const SetSource source = sourceOf(set);
    const QString glyphClass = QString::fromLatin1(source.glyphClass);
    QString text
        = QStringLiteral("// Owned by Velmora. The icon set is picked in Velmora (\"App theme\"); switching\n"
                         "// rewrites only this file, so pages never depend on the set.\n");
    text += QString::fromLatin1(source.imports);
    text += QStringLiteral("\nconst appIconSet = '%1';\n\n").arg(enumName(set));
    text += QStringLiteral("/// Every icon the app draws. Use these instead of any icon set.\n"
                           "class AppIcons {\n"
                           "  AppIcons._();\n\n");
    for (const AppIconDef& row : appIcons()) {
        text += QStringLiteral("  static const IconData %1 = %2.%3;\n")
                    .arg(row.name, glyphClass, row.glyph(set));
    }
    text += QStringLiteral("}\n");
    return text;
}

} // namespace Velmora
