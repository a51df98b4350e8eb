#pragma once

#include "core/timestamp.h"
#include "models/enum_traits.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

namespace Velmora {

/// The named steps a tracked run can have, in the order flows list them.
enum class RunStep { schema, baseApp, plan, pages, edits, check };
enum class RunStepState { waiting, active, done, failed };

template<> struct EnumTraits<RunStep> {
    static constexpr std::array<EnumEntry<RunStep>, 6> entries { {
        { RunStep::schema, "schema", "Design the database",
            "The AI turns your description into tables, keys and a sign-in table, as SQL you review.",
            "schema" },
        { RunStep::baseApp, "baseApp", "Create the base app",
            "npm install, flutter create, the app shell and pub get. No AI in this step.", "package" },
        { RunStep::plan, "plan", "Plan the pages",
            "The AI reads your tables and description, then picks the pages, routes, roles and look.",
            "sparkle" },
        { RunStep::pages, "pages", "Write the pages",
            "Each page gets an Express route file and a Flutter screen, 4 pages at a time.", "code" },
        { RunStep::edits, "edits", "Change existing pages",
            "The AI changes each page the request touches. The changes come back as one diff to review.",
            "edit_note" },
        { RunStep::check, "check", "Check for errors",
            "flutter analyze on the app, and every API route loaded in Node.", "fact_check" },
    } };
};

template<> struct EnumTraits<RunStepState> {
    static constexpr std::array<EnumEntry<RunStepState>, 4> entries { {
        { RunStepState::waiting, "waiting" },
        { RunStepState::active, "active" },
        { RunStepState::done, "done" },
        { RunStepState::failed, "failed" },
    } };
};

/// The tips the progress screen cycles through while a step is active.
QStringList runStepTips(RunStep step);

/// A titled sequence of named steps that the workspace shows full-size while it runs. A run
/// that succeeds is removed; one that fails stays with its failure and can be tried again.
struct BuildRun {
    using Retry = std::function<QCoro::Task<>()>;

    QString title;
    Timestamp startedAt;
    QList<std::pair<RunStep, RunStepState>> steps; // in the flow's order
    Retry retry; // repeats the whole run; may be empty
    QStringList pages; // ids of the pages the run writes
    std::optional<QString> error;
    std::optional<Timestamp> finishedAt; // set when the run ended without being removed

    BuildRun(QString title, const QList<RunStep>& steps, Retry retry = {});

    /// The last step whose state is active.
    std::optional<RunStep> active() const;
    std::optional<RunStepState> state(RunStep step) const;
    bool has(RunStep step) const { return state(step).has_value(); }
    /// Changes the state of the step when the run has it.
    void mark(RunStep step, RunStepState state);
    bool anyFailed() const;
    int count(RunStepState state) const;
    bool ended() const { return finishedAt.has_value(); }
};

} // namespace Velmora
