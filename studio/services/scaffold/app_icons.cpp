/*
 * Keeps a fixed table that maps each icon name the generated app uses onto a Material icon name
 * and onto one glyph in each of four icon sets, and renders that table as Dart source. kIcons is a
 * constexpr array of plain C strings; appIcons() turns it into a list of AppIconDef once, and
 * every lookup and the file writer share that list. appIconForMenu searches the list by Material
 * name. appIconsFile takes the set's imports and glyph class from sourceOf, then emits one static
 * IconData constant per row, using AppIconDef::glyph to pick that row's glyph for the set. The
 * order of rows in kIcons is both the lookup order and the order of members in the emitted class.
 */
#include "services/scaffold/app_icons.h"

namespace Velmora {

namespace {

// Compile-time form of one row. It holds C string pointers so the whole table can be constexpr,
// and buildTable copies each field into the QString of the same place in AppIconDef.
struct RawIcon {
    // Written unchanged as the Dart member name, as in `AppIcons.<name>`. Every value must
    // therefore be a valid Dart identifier, because nothing escapes it.
    const char* name;
    // The key that appIconForMenu compares against a page's icon. Some rows differ from their name
    // here, for example "cart" carries "shopping_cart", so pages look rows up by this field and
    // not by name.
    const char* material;
    // Written after `Icons.` in the emitted file. Some rows use the `_outline` or `_border` form
    // where that is the variant given, for example "people_outline" and "star_border".
    const char* materialGlyph;
    // Glyphs may repeat across rows in this set, for example "cart" and "building_2_fill". Each
    // row still gets its own member name.
    const char* cupertinoGlyph;
    // Member of LucideIcons. As in the Cupertino column, two rows can share a glyph; "store" and
    // "storefront" both use "store".
    const char* lucideGlyph;
    // Member of HugeIcons. Every entry in this column uses the stroke-rounded family.
    const char* hugeGlyph;
};

// Name; Material name (what page plans use); glyph in Material, Cupertino, Lucide, Hugeicons.
// The Material glyph is the outlined variant where Flutter has one; the first group keeps the
// glyphs it was given.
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
    { "arrowDown", "arrow_downward", "arrow_downward_outlined", "arrow_down", "arrowDown",
        "strokeRoundedArrowDown01" },
    { "arrowUp", "arrow_upward", "arrow_upward_outlined", "arrow_up", "arrowUp", "strokeRoundedArrowUp01" },
    { "brightnessAuto", "brightness_auto", "brightness_auto_outlined", "circle_lefthalf_fill", "sunMoon",
        "strokeRoundedDarkMode" },
    { "brokenImage", "broken_image", "broken_image_outlined", "photo", "imageOff",
        "strokeRoundedImageNotFound01" },
    { "check", "check", "check_outlined", "checkmark", "check", "strokeRoundedTick02" },
    { "checkCircle", "check_circle", "check_circle_outlined", "checkmark_circle", "circleCheck",
        "strokeRoundedCheckmarkCircle02" },
    { "chevronLeft", "chevron_left", "chevron_left_outlined", "chevron_left", "chevronLeft",
        "strokeRoundedArrowLeft01" },
    { "chevronRight", "chevron_right", "chevron_right_outlined", "chevron_right", "chevronRight",
        "strokeRoundedArrowRight01" },
    { "circle", "circle", "circle_outlined", "circle", "circle", "strokeRoundedCircle" },
    { "close", "close", "close_outlined", "xmark", "x", "strokeRoundedCancel01" },
    { "darkMode", "dark_mode", "dark_mode_outlined", "moon", "moon", "strokeRoundedMoon02" },
    { "delete", "delete", "delete_outlined", "trash", "trash", "strokeRoundedDelete02" },
    { "edit", "edit", "edit_outlined", "pencil", "pencil", "strokeRoundedEdit02" },
    { "error", "error", "error_outlined", "exclamationmark_circle", "circleAlert", "strokeRoundedAlert02" },
    { "gridView", "grid_view", "grid_view_outlined", "rectangle_grid_2x2", "layoutGrid",
        "strokeRoundedGridView" },
    { "inbox", "inbox", "inbox_outlined", "tray", "inbox", "strokeRoundedInbox" },
    { "key", "key", "key_outlined", "lock_shield", "keyRound", "strokeRoundedKey01" },
    { "lightMode", "light_mode", "light_mode_outlined", "sun_max", "sun", "strokeRoundedSun03" },
    { "listView", "view_list", "view_list_outlined", "list_bullet", "layoutList", "strokeRoundedListView" },
    { "lock", "lock", "lock_outlined", "lock", "lock", "strokeRoundedLock" },
    { "logout", "logout", "logout_outlined", "square_arrow_right", "logOut", "strokeRoundedLogout01" },
    { "manageAccounts", "manage_accounts", "manage_accounts_outlined", "gear", "userCog",
        "strokeRoundedUserSettings01" },
    { "moreHoriz", "more_horiz", "more_horiz_outlined", "ellipsis", "ellipsis",
        "strokeRoundedMoreHorizontal" },
    { "refresh", "refresh", "refresh_outlined", "refresh", "refreshCw", "strokeRoundedRefresh" },
    { "search", "search", "search_outlined", "search", "search", "strokeRoundedSearch01" },
    { "sort", "sort", "sort_outlined", "sort_down", "arrowUpDown", "strokeRoundedSorting01" },
    { "upload", "upload", "upload_outlined", "cloud_upload", "upload", "strokeRoundedUpload01" },
    { "visibility", "visibility", "visibility_outlined", "eye", "eye", "strokeRoundedView" },
    { "visibilityOff", "visibility_off", "visibility_off_outlined", "eye_slash", "eyeOff",
        "strokeRoundedViewOff" },

    // Settings, dates and contact.
    { "settings", "settings", "settings_outlined", "settings", "settings", "strokeRoundedSettings01" },
    { "calendar", "calendar_month", "calendar_month_outlined", "calendar", "calendar",
        "strokeRoundedCalendar03" },
    { "event", "event", "event_outlined", "calendar_badge_plus", "calendarCheck", "strokeRoundedCalendar01" },
    { "schedule", "schedule", "schedule_outlined", "clock", "calendarClock", "strokeRoundedTimeSchedule" },
    { "notifications", "notifications", "notifications_outlined", "bell", "bell",
        "strokeRoundedNotification01" },
    { "email", "email", "email_outlined", "envelope", "mail", "strokeRoundedMail01" },
    { "phone", "phone", "phone_outlined", "phone", "phone", "strokeRoundedCall" },
    { "location", "location_on", "location_on_outlined", "placemark", "mapPin", "strokeRoundedLocation01" },
    { "map", "map", "map_outlined", "map", "map", "strokeRoundedMaps" },

    // Work items, files and reports.
    { "shipping", "local_shipping", "local_shipping_outlined", "cube", "truck",
        "strokeRoundedDeliveryTruck01" },
    { "assignment", "assignment", "assignment_outlined", "doc_on_clipboard", "clipboardList",
        "strokeRoundedAssignments" },
    { "task", "task", "task_outlined", "checkmark_square", "squareCheck", "strokeRoundedTaskDone01" },
    { "description", "description", "description_outlined", "doc_plaintext", "fileText",
        "strokeRoundedFile01" },
    { "folder", "folder", "folder_outlined", "folder", "folder", "strokeRoundedFolder01" },
    { "analytics", "analytics", "analytics_outlined", "graph_square", "chartLine",
        "strokeRoundedAnalytics01" },
    { "barChart", "bar_chart", "bar_chart_outlined", "chart_bar", "chartColumn", "strokeRoundedChartColumn" },
    { "pieChart", "pie_chart", "pie_chart_outline", "chart_pie", "chartPie", "strokeRoundedPieChart" },
    { "trendingUp", "trending_up", "trending_up_outlined", "arrow_up_right", "trendingUp",
        "strokeRoundedChartIncrease" },
    { "assessment", "assessment", "assessment_outlined", "chart_bar_square", "fileChartColumn",
        "strokeRoundedAnalytics02" },
    { "report", "report", "report_outlined", "exclamationmark_octagon", "octagonAlert",
        "strokeRoundedAlertDiamond" },

    // Help, marks and lists.
    { "support", "support", "support_outlined", "headphones", "lifeBuoy", "strokeRoundedCustomerSupport" },
    { "help", "help", "help_outlined", "question_circle", "circleQuestionMark", "strokeRoundedHelpCircle" },
    { "info", "info", "info_outlined", "info_circle", "info", "strokeRoundedInformationCircle" },
    { "star", "star", "star_border", "star", "star", "strokeRoundedStar" },
    { "favorite", "favorite", "favorite_border", "heart", "heart", "strokeRoundedFavourite" },
    { "bookmark", "bookmark", "bookmark_border", "bookmark", "bookmark", "strokeRoundedBookmark01" },
    { "label", "label", "label_outlined", "tag", "tag", "strokeRoundedTag01" },
    { "notes", "notes", "notes_outlined", "square_pencil", "notebookPen", "strokeRoundedNote" },
    { "list", "list", "list_outlined", "list_dash", "list", "strokeRoundedLeftToRightListBullet" },
    { "checklist", "checklist", "checklist_outlined", "checkmark_rectangle", "listChecks",
        "strokeRoundedCheckList" },

    // Trades and places.
    { "work", "work", "work_outline", "briefcase", "briefcase", "strokeRoundedBriefcase01" },
    { "school", "school", "school_outlined", "book_circle", "graduationCap", "strokeRoundedMortarboard01" },
    { "restaurant", "restaurant", "restaurant_outlined", "flame", "utensils", "strokeRoundedRestaurant01" },
    { "hospital", "local_hospital", "local_hospital_outlined", "plus_square", "hospital",
        "strokeRoundedHospital01" },
    { "medical", "medical_services", "medical_services_outlined", "bandage", "stethoscope",
        "strokeRoundedFirstAidKit" },
    { "pets", "pets", "pets_outlined", "paw", "pawPrint", "strokeRoundedBone01" },
    { "build", "build", "build_outlined", "wrench", "wrench", "strokeRoundedRepair" },
    { "handyman", "handyman", "handyman_outlined", "hammer", "hammer", "strokeRoundedTools" },
    { "engineering", "engineering", "engineering_outlined", "gear_alt", "hardHat", "strokeRoundedLabor" },
    { "construction", "construction", "construction_outlined", "hammer_fill", "construction",
        "strokeRoundedCrane" },
    { "car", "directions_car", "directions_car_outlined", "car_detailed", "car", "strokeRoundedCar01" },
    { "flight", "flight", "flight_outlined", "airplane", "plane", "strokeRoundedAirplane01" },
    { "hotel", "hotel", "hotel_outlined", "bed_double", "hotel", "strokeRoundedHotel01" },
    { "seat", "event_seat", "event_seat_outlined", "tickets", "armchair", "strokeRoundedChair01" },
    { "meetingRoom", "meeting_room", "meeting_room_outlined", "person_2_square_stack", "presentation",
        "strokeRoundedMeetingRoom" },

    // Messages and media.
    { "chat", "chat", "chat_outlined", "chat_bubble", "messageCircle", "strokeRoundedMessage01" },
    { "forum", "forum", "forum_outlined", "chat_bubble_2", "messagesSquare",
        "strokeRoundedMessageMultiple01" },
    { "campaign", "campaign", "campaign_outlined", "speaker_3", "megaphone", "strokeRoundedMegaphone01" },
    { "photo", "photo", "photo_outlined", "photo", "image", "strokeRoundedImage01" },
    { "image", "image", "image_outlined", "photo_on_rectangle", "images", "strokeRoundedImage02" },
    { "camera", "photo_camera", "photo_camera_outlined", "camera", "camera", "strokeRoundedCamera01" },
    { "video", "videocam", "videocam_outlined", "videocam", "video", "strokeRoundedVideo01" },
    { "music", "music_note", "music_note_outlined", "music_note", "music", "strokeRoundedMusicNote01" },
    { "book", "book", "book_outlined", "book", "bookOpen", "strokeRoundedBook01" },
    { "localLibrary", "local_library", "local_library_outlined", "book_fill", "library",
        "strokeRoundedLibrary" },

    // Money and sales.
    { "bank", "account_balance", "account_balance_outlined", "building_2_fill", "landmark",
        "strokeRoundedBank" },
    { "wallet", "account_balance_wallet", "account_balance_wallet_outlined", "creditcard_fill", "wallet",
        "strokeRoundedWallet01" },
    { "creditCard", "credit_card", "credit_card_outlined", "creditcard", "creditCard",
        "strokeRoundedCreditCard" },
    { "savings", "savings", "savings_outlined", "tray_full", "piggyBank", "strokeRoundedSavings" },
    { "pointOfSale", "point_of_sale", "point_of_sale_outlined", "barcode_viewfinder", "scanBarcode",
        "strokeRoundedCreditCardPos" },
    { "sell", "sell", "sell_outlined", "tag_fill", "handCoins", "strokeRoundedSaleTag01" },
    { "offer", "local_offer", "local_offer_outlined", "tag_circle", "ticketPercent",
        "strokeRoundedDiscountTag01" },
    { "discount", "discount", "discount_outlined", "percent", "percent", "strokeRoundedDiscount" },
    { "qrCode", "qr_code", "qr_code_outlined", "qrcode", "qrCode", "strokeRoundedQrCode" },
    { "print", "print", "print_outlined", "printer", "printer", "strokeRoundedPrinter" },

    // Sharing, security, time and actions.
    { "cloud", "cloud", "cloud_outlined", "cloud", "cloud", "strokeRoundedCloud" },
    { "download", "download", "download_outlined", "cloud_download", "download", "strokeRoundedDownload01" },
    { "share", "share", "share_outlined", "square_arrow_up", "share2", "strokeRoundedShare01" },
    { "link", "link", "link_outlined", "link", "link", "strokeRoundedLink01" },
    { "language", "language", "language_outlined", "globe", "languages", "strokeRoundedLanguageCircle" },
    { "security", "security", "security_outlined", "shield", "shield", "strokeRoundedShield01" },
    { "verified", "verified", "verified_outlined", "checkmark_seal", "badgeCheck",
        "strokeRoundedCheckmarkBadge01" },
    { "admin", "admin_panel_settings", "admin_panel_settings_outlined", "checkmark_shield", "shieldUser",
        "strokeRoundedShieldUser" },
    { "history", "history", "history_outlined", "arrow_counterclockwise", "rotateCcwClock",
        "strokeRoundedTimeQuarterPass" },
    { "timer", "timer", "timer_outlined", "timer", "timer", "strokeRoundedTimer01" },
    { "time", "access_time", "access_time_outlined", "time", "clock", "strokeRoundedClock01" },
    { "today", "today", "today_outlined", "today", "calendarDays", "strokeRoundedCalendar04" },
    { "dateRange", "date_range", "date_range_outlined", "calendar_circle", "calendarRange",
        "strokeRoundedCalendar02" },
    { "add", "add", "add_outlined", "plus", "plus", "strokeRoundedAdd01" },
    { "remove", "remove", "remove_outlined", "minus", "minus", "strokeRoundedMinusSign" },
    { "filter", "filter_list", "filter_list_outlined", "line_horizontal_3_decrease", "listFilter",
        "strokeRoundedFilterHorizontal" },
};

// Copies every raw row into an owned QString row. Rows keep their kIcons order, and reserve sizes
// the list to the table length so appending never reallocates. Latin-1 conversion is enough
// because every literal in the table is plain ASCII.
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
    // Pasted verbatim at the top of the generated file. Each import line carries its own trailing
    // newline, so several imports join without extra separators.
    const char* imports;
    // Written before the dot of every glyph, so "Icons" plus "home_outlined" gives
    // `Icons.home_outlined`.
    const char* glyphClass;
};

// Returns the Dart imports and the glyph class for one icon set. IconSet::material breaks out of
// the switch, so it shares the final return with any value the cases do not name. Material is
// therefore also the fallback.
SetSource sourceOf(IconSet set)
{
    switch (set) {
    case IconSet::cupertino:
        return { "import 'package:flutter/cupertino.dart';\n", "CupertinoIcons" };
    case IconSet::lucide:
        // IconData is declared in Flutter's widgets library. The two third-party sets import
        // widgets.dart next to their package so the generated `static const IconData` members have
        // their type in scope. The Cupertino and Material libraries already bring widgets in.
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

// Uses the same switch shape as sourceOf: Material and any unnamed value fall to materialGlyph.
// The result is a reference into this row, so it is valid only while the row lives; rows from
// appIcons() live as long as the program.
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

// The table is a function-local static, built on the first call. Later calls return the same list,
// and C++ makes that first initialisation safe even when several threads call at once.
const QList<AppIconDef>& appIcons()
{
    static const QList<AppIconDef> table = buildTable();
    return table;
}

// A linear scan in table order that returns a copy of the first row whose Material name matches.
// If two rows ever shared a Material name, the earlier one would win. A name with no row, such as
// a misspelt page icon, gives nullopt, and the caller chooses what to draw instead.
std::optional<AppIconDef> appIconForMenu(const QString& materialName)
{
    for (const AppIconDef& row : appIcons()) {
        if (row.material == materialName)
            return row;
    }
    return std::nullopt;
}

// Builds the complete text of icons.dart for one set. For IconSet::lucide, the row "home" becomes
// `  static const IconData home = LucideIcons.house;`, and the header imports widgets.dart and
// lucide_icons.dart.
QString appIconsFile(IconSet set)
{
    const SetSource source = sourceOf(set);
    const QString glyphClass = QString::fromLatin1(source.glyphClass);
    QString text
        = QStringLiteral("// Owned by Velmora. The icon set is picked in Velmora (\"App theme\"); switching\n"
                         "// rewrites only this file, so pages never depend on the set.\n");
    text += QString::fromLatin1(source.imports);
    // Records which set the file was generated for, as the Dart string that enumName gives for
    // `set`. Generated code can read this constant without looking at any glyph.
    text += QStringLiteral("\nconst appIconSet = '%1';\n\n").arg(enumName(set));
    text += QStringLiteral("/// Every icon the app draws. Use these instead of any icon set.\n"
                           "class AppIcons {\n"
                           "  AppIcons._();\n\n");
    // One line per row, in table order. The member name and glyph are inserted without escaping,
    // which relies on every table entry being a plain identifier.
    for (const AppIconDef& row : appIcons()) {
        text += QStringLiteral("  static const IconData %1 = %2.%3;\n")
                    .arg(row.name, glyphClass, row.glyph(set));
    }
    text += QStringLiteral("}\n");
    return text;
}

} // namespace Velmora
