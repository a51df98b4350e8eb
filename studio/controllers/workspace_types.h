#pragma once

#include "models/enum_traits.h"
#include "models/enums.h"

#include <QString>

#include <optional>

namespace Velmora {

/// The five stages of building an app, in order.
enum class Stage { data, plan, build, check, ship };
enum class StageState { todo, done, warn };
/// What the workspace's main area shows.
enum class WorkspaceView { schema, plan, page, check, ship, terminal };

template<> struct EnumTraits<Stage> {
    static constexpr std::array<EnumEntry<Stage>, 5> entries { {
        { Stage::data, "data", "Data", "", "storage" },
        { Stage::plan, "plan", "Plan", "", "palette" },
        { Stage::build, "build", "Build", "", "construction" },
        { Stage::check, "check", "Check", "", "checklist" },
        { Stage::ship, "ship", "Ship", "", "rocket_launch" },
    } };
};

template<> struct EnumTraits<StageState> {
    static constexpr std::array<EnumEntry<StageState>, 3> entries { {
        { StageState::todo, "todo" },
        { StageState::done, "done" },
        { StageState::warn, "warn" },
    } };
};

template<> struct EnumTraits<WorkspaceView> {
    static constexpr std::array<EnumEntry<WorkspaceView>, 6> entries { {
        { WorkspaceView::schema, "schema" },
        { WorkspaceView::plan, "plan" },
        { WorkspaceView::page, "page" },
        { WorkspaceView::check, "check" },
        { WorkspaceView::ship, "ship" },
        { WorkspaceView::terminal, "terminal" },
    } };
};

/// The stage a view belongs to; none for the terminal.
inline std::optional<Stage> stageOf(WorkspaceView view)
{
    switch (view) {
    case WorkspaceView::schema:
        return Stage::data;
    case WorkspaceView::plan:
        return Stage::plan;
    case WorkspaceView::page:
        return Stage::build;
    case WorkspaceView::check:
        return Stage::check;
    case WorkspaceView::ship:
        return Stage::ship;
    case WorkspaceView::terminal:
        return std::nullopt;
    }
    return std::nullopt;
}

/// Which assistant conversation a message belongs to: one per page, the app-wide one and the
/// Data stage's. Its text form ("app", "schema" or the page id) is for the edges only.
class ConversationId {
public:
    enum class Kind { page, app, schema };

    static ConversationId app() { return ConversationId(Kind::app, {}); }
    static ConversationId schema() { return ConversationId(Kind::schema, {}); }
    static ConversationId page(QString pageId) { return ConversationId(Kind::page, std::move(pageId)); }

    Kind kind() const { return m_kind; }
    /// The page's id for a page conversation, else empty.
    const QString& pageId() const { return m_pageId; }
    QString toString() const
    {
        switch (m_kind) {
        case Kind::app:
            return QStringLiteral("app");
        case Kind::schema:
            return QStringLiteral("schema");
        case Kind::page:
            break;
        }
        return m_pageId;
    }
    bool operator==(const ConversationId&) const = default;

private:
    ConversationId(Kind kind, QString pageId)
        : m_kind(kind)
        , m_pageId(std::move(pageId))
    { }
    Kind m_kind;
    QString m_pageId;
};

/// One message of the assistant conversation.
/// The design choices one `updateBranding` call changes; what is left empty stays as it is.
struct BrandingChange {
    std::optional<QString> appName;
    std::optional<QString> seedColor;
    std::optional<UiStyle> uiStyle;
    std::optional<AppThemeMode> themeMode;
    std::optional<bool> themeSwitch;
    std::optional<NoticeStyle> noticeStyle;
    std::optional<IconSet> iconSet;
    std::optional<AppTransition> transition;
    std::optional<NavLayout> navLayout;
    /// A new logo: an image file outside the project.
    std::optional<QString> logoSource;
    bool removeLogo = false;
};

struct AssistantMessage {
    ConversationId conversation;
    bool fromUser = false;
    QString text; // trimmed, never blank
    bool operator==(const AssistantMessage&) const = default;
};

} // namespace Velmora
