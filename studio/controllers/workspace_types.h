#pragma once

#include "models/enum_traits.h"

#include <QString>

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

/// One message of the assistant conversation. `id` names the conversation: a page id, "app"
/// for app-wide talk, "schema" for the Data stage.
struct AssistantMessage {
    QString id;
    bool fromUser = false;
    QString text; // trimmed, never blank
    bool operator==(const AssistantMessage&) const = default;
};

} // namespace Velmora
