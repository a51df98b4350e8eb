/*
 * Declares the enumerations that the project record stores and gives each one an EnumTraits
 * specialisation. Each entries array follows declaration order and pairs a value with its stored
 * name, a label, an optional description and, for NavLayout only, an icon. The generic helpers
 * scan these arrays, so naming, parsing and the order that enumValues() and EnumSet::values()
 * return all come from them. Seven enumerations also set a fallback, which parseEnum returns for a
 * missing or unknown name. The others can only be read through tryParseEnum, where an unknown name
 * gives none.
 */
#pragma once

#include "models/enum_traits.h"

/// The enumerations of the project record. Each is stored by its name (PagePattern::masterDetail
/// by its wire name "master_detail") and carries the label, description and icon that the
/// studio's dialogs show.
namespace Velmora {

// Underlying values count from 0 in the order written. enumEntry returns the first entry for a
// value that has no row, so a value added here needs its own row in entries, and the std::array
// size must grow with it.
enum class PagePattern { list, detail, form, dashboard, masterDetail, custom };
enum class ListPaging { loadMore, infinite, pages };
// In an EnumSet each value takes bit 1 << value of a 32-bit word. For example, viewToggle (6) is
// bit 64, so an enumeration kept in a set must stay under 32 values.
enum class ListFeature { pullToRefresh, skeleton, swipeActions, multiSelect, filters, sort, viewToggle };
enum class PageStatus { planned, generating, generated, failed };
// registerWithFor builds an EnumSet of these values: email is bit 1, username bit 2 and phone bit
// 4.
enum class LoginWith { email, username, phone };
enum class DbType { mysql, postgres };
enum class NavLayout { sidebar, tabs, topbar, grid };
// UiStyle, NavLayout and SignInLayout have no fallback. The project reads them into optionals, so
// a missing or unknown name leaves the choice unset rather than picking a style.
enum class UiStyle { materialYou, material, monochrome, flat, fluent, cupertino, brutalism, softUi, glossy };
enum class SignInLayout { centered, split, hero, minimal, sheet, tabbed, stepped, illustrated };
enum class AppThemeMode { system, light, dark };
enum class NoticeStyle { snackbar, floating, toast, tinted, filled, minimal, banner };
enum class IconSet { material, cupertino, lucide, hugeicons };
// AppTransition has no fallback in its traits, so VelmoraProject::fromJson supplies platform
// itself through value_or.
enum class AppTransition { platform, fade, fadeThrough, slide, slideUp, zoom, none };
enum class AppChangeKind { schema, addPage, editPage };
enum class GitHubDatabase { tables, rows, none };

/// The port a database server of this kind listens on unless told otherwise.
constexpr int defaultPort(DbType type)
{
    // Any value other than postgres gets 3306, so mysql does.
    return type == DbType::postgres ? 5432 : 3306;
}

template<> struct EnumTraits<PagePattern> {
    // parseEnum turns a missing or unrecognised page kind into custom rather than failing.
    static constexpr PagePattern fallback = PagePattern::custom;
    // The stored name "master_detail" differs from the identifier. enumName writes it, and
    // tryParseEnum compares case-sensitively, so only that exact text reads back as masterDetail.
    // Stored names must stay unchanged, or existing project files stop matching.
    static constexpr std::array<EnumEntry<PagePattern>, 6> entries { {
        { PagePattern::list, "list", "List", "A list of records with search, paging and actions." },
        { PagePattern::detail, "detail", "Detail", "One record shown in full." },
        { PagePattern::form, "form", "Form", "A form that creates or edits a record." },
        { PagePattern::dashboard, "dashboard", "Dashboard",
            "Figures, charts and recent activity at a glance." },
        { PagePattern::masterDetail, "master_detail", "Master-detail", "A list beside the selected record." },
        { PagePattern::custom, "custom", "Custom", "A page of its own kind." },
    } };
};

template<> struct EnumTraits<ListPaging> {
    // An unknown paging name reads as loadMore.
    static constexpr ListPaging fallback = ListPaging::loadMore;
    static constexpr std::array<EnumEntry<ListPaging>, 3> entries { {
        { ListPaging::loadMore, "loadMore", "Load more",
            "A button at the end of the list loads the next rows." },
        { ListPaging::infinite, "infinite", "Infinite scroll", "The next rows load as people scroll down." },
        { ListPaging::pages, "pages", "Pages", "Numbered pages with previous and next buttons." },
    } };
};

template<> struct EnumTraits<ListFeature> {
    // No fallback: these values are read one by one through tryParseEnum, and a generic reader
    // such as JsonFields::namesOf drops names it does not know.
    static constexpr std::array<EnumEntry<ListFeature>, 7> entries { {
        { ListFeature::pullToRefresh, "pullToRefresh", "Pull to refresh",
            "Pull the list down to reload it." },
        { ListFeature::skeleton, "skeleton", "Skeleton loading",
            "Grey placeholder rows while the list loads." },
        { ListFeature::swipeActions, "swipeActions", "Swipe actions", "Swipe a row to edit or delete it." },
        { ListFeature::multiSelect, "multiSelect", "Multi-select",
            "Select several rows and act on them at once." },
        { ListFeature::filters, "filters", "Filters", "Narrow the list down by its fields." },
        { ListFeature::sort, "sort", "Sort", "Order the list by a column, up or down." },
        { ListFeature::viewToggle, "viewToggle", "List or grid",
            "Switch between a list and a grid of cards." },
    } };
};

template<> struct EnumTraits<PageStatus> {
    // parseEnum turns a missing or unknown status into planned. The labels ("Writing", "Written")
    // are for display only; the stored names are what the file holds.
    static constexpr PageStatus fallback = PageStatus::planned;
    static constexpr std::array<EnumEntry<PageStatus>, 4> entries { {
        { PageStatus::planned, "planned", "Planned" },
        { PageStatus::generating, "generating", "Writing" },
        { PageStatus::generated, "generated", "Written" },
        { PageStatus::failed, "failed", "Failed" },
    } };
};

template<> struct EnumTraits<LoginWith> {
    static constexpr std::array<EnumEntry<LoginWith>, 3> entries { {
        { LoginWith::email, "email", "Email" },
        { LoginWith::username, "username", "Username" },
        { LoginWith::phone, "phone", "Phone number" },
    } };
};

template<> struct EnumTraits<DbType> {
    // The mysql fallback matches defaultPort's 3306 branch.
    static constexpr DbType fallback = DbType::mysql;
    static constexpr std::array<EnumEntry<DbType>, 2> entries { {
        { DbType::mysql, "mysql", "MySQL" },
        { DbType::postgres, "postgres", "PostgreSQL" },
    } };
};

template<> struct EnumTraits<NavLayout> {
    // This is the only table with an icon name. For every other enumeration enumIcon returns an
    // empty string, because the field keeps its "" default.
    static constexpr std::array<EnumEntry<NavLayout>, 4> entries { {
        { NavLayout::sidebar, "sidebar", "Side menu", "A menu down the left side; it folds away on phones.",
            "view_sidebar" },
        { NavLayout::tabs, "tabs", "Bottom tabs",
            "Tabs along the bottom for the main pages, the rest in a menu.", "tab" },
        { NavLayout::topbar, "topbar", "Top bar", "Links across the top, like a web site.", "web_asset" },
        { NavLayout::grid, "grid", "Grid", "A home screen of tiles, one per page.", "grid_view" },
    } };
};

template<> struct EnumTraits<UiStyle> {
    static constexpr std::array<EnumEntry<UiStyle>, 9> entries { {
        { UiStyle::materialYou, "materialYou", "Material You",
            "Google's latest look: soft tinted surfaces, rounded shapes and colour drawn from the brand." },
        { UiStyle::material, "material", "Material",
            "Classic Material Design: white cards, clear shadows, bold colour." },
        { UiStyle::monochrome, "monochrome", "Monochrome",
            "Black, white and greys, with the brand colour used sparingly." },
        { UiStyle::flat, "flat", "Flat", "No shadows or gradients: flat surfaces and crisp outlines." },
        { UiStyle::fluent, "fluent", "Fluent",
            "Microsoft's look: light layers, subtle depth and square-ish corners." },
        { UiStyle::cupertino, "cupertino", "Cupertino",
            "Apple's look: translucent bars, thin lines and iOS controls." },
        { UiStyle::brutalism, "brutalism", "Brutalism",
            "Thick black borders, hard shadows and loud colour." },
        { UiStyle::softUi, "softUi", "Soft UI", "Gentle raised and pressed surfaces with soft shadows." },
        { UiStyle::glossy, "glossy", "Glossy", "Frosted glass panels over rich gradients." },
    } };
};

template<> struct EnumTraits<SignInLayout> {
    static constexpr std::array<EnumEntry<SignInLayout>, 8> entries { {
        { SignInLayout::centered, "centered", "Centred card",
            "A card in the middle of the screen with the logo on top." },
        { SignInLayout::split, "split", "Split screen", "The brand on one half, the form on the other." },
        { SignInLayout::hero, "hero", "Hero", "A large brand header with the form below it." },
        { SignInLayout::minimal, "minimal", "Minimal", "Just the fields on a plain background." },
        { SignInLayout::sheet, "sheet", "Bottom sheet", "The form rises in a sheet over the brand colour." },
        { SignInLayout::tabbed, "tabbed", "Tabbed", "Sign in and create an account as two tabs." },
        { SignInLayout::stepped, "stepped", "Stepped",
            "One question at a time: identifier first, then password." },
        { SignInLayout::illustrated, "illustrated", "Illustrated",
            "A friendly illustration above the form." },
    } };
};

template<> struct EnumTraits<AppThemeMode> {
    // VelmoraProject::fromJson reads themeMode through parseKey, so a missing or unknown name
    // becomes system. That matches the member's default.
    static constexpr AppThemeMode fallback = AppThemeMode::system;
    static constexpr std::array<EnumEntry<AppThemeMode>, 3> entries { {
        { AppThemeMode::system, "system", "System", "Light or dark, as the device is set." },
        { AppThemeMode::light, "light", "Light", "Always light." },
        { AppThemeMode::dark, "dark", "Dark", "Always dark." },
    } };
};

template<> struct EnumTraits<NoticeStyle> {
    // fromJson reads noticeStyle with parseKey, so anything unrecognised becomes snackbar, the
    // same as the record's default.
    static constexpr NoticeStyle fallback = NoticeStyle::snackbar;
    static constexpr std::array<EnumEntry<NoticeStyle>, 7> entries { {
        { NoticeStyle::snackbar, "snackbar", "Snackbar", "A dark bar along the bottom of the screen." },
        { NoticeStyle::floating, "floating", "Floating", "A rounded bar floating above the bottom edge." },
        { NoticeStyle::toast, "toast", "Toast", "A small pill in the middle near the bottom." },
        { NoticeStyle::tinted, "tinted", "Tinted", "A soft card tinted by the kind of message." },
        { NoticeStyle::filled, "filled", "Filled", "A bold card filled with the message's colour." },
        { NoticeStyle::minimal, "minimal", "Minimal", "A line of text with an icon, nothing more." },
        { NoticeStyle::banner, "banner", "Banner", "A banner across the top of the page." },
    } };
};

template<> struct EnumTraits<IconSet> {
    // fromJson reads iconSet with parseKey, so an unknown name becomes material.
    static constexpr IconSet fallback = IconSet::material;
    static constexpr std::array<EnumEntry<IconSet>, 4> entries { {
        { IconSet::material, "material", "Material", "Google's Material icons: filled and familiar." },
        { IconSet::cupertino, "cupertino", "Cupertino", "Apple-style line icons." },
        { IconSet::lucide, "lucide", "Lucide", "Clean, even line icons." },
        { IconSet::hugeicons, "hugeicons", "Hugeicons", "Rounded, friendly line icons." },
    } };
};

template<> struct EnumTraits<AppTransition> {
    // Without a fallback, parseEnum cannot be used here; the project falls back to platform on its
    // own.
    static constexpr std::array<EnumEntry<AppTransition>, 7> entries { {
        { AppTransition::platform, "platform", "Platform", "What each platform does by default." },
        { AppTransition::fade, "fade", "Fade", "The new page fades in." },
        { AppTransition::fadeThrough, "fadeThrough", "Fade through",
            "The old page fades out, then the new one fades in." },
        { AppTransition::slide, "slide", "Slide", "The new page slides in from the side." },
        { AppTransition::slideUp, "slideUp", "Slide up", "The new page slides up from the bottom." },
        { AppTransition::zoom, "zoom", "Zoom", "The new page grows into place." },
        { AppTransition::none, "none", "None", "Pages change at once, without motion." },
    } };
};

template<> struct EnumTraits<AppChangeKind> {
    // These rows carry labels only, so enumDescription returns an empty string for each.
    static constexpr std::array<EnumEntry<AppChangeKind>, 3> entries { {
        { AppChangeKind::schema, "schema", "Change the tables" },
        { AppChangeKind::addPage, "addPage", "Add a page" },
        { AppChangeKind::editPage, "editPage", "Change a page" },
    } };
};

template<> struct EnumTraits<GitHubDatabase> {
    // These rows have labels but no descriptions. The "none" row keeps the database out of the
    // export entirely.
    static constexpr std::array<EnumEntry<GitHubDatabase>, 3> entries { {
        { GitHubDatabase::tables, "tables", "The tables, as database/schema.sql" },
        { GitHubDatabase::rows, "rows", "The tables and their rows" },
        { GitHubDatabase::none, "none", "Leave the database out" },
    } };
};

} // namespace Velmora
