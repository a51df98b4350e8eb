#pragma once

#include "core/timestamp.h"
#include "models/build_run.h"
#include "models/enums.h"

#include <QList>
#include <QString>

#include <optional>

namespace Velmora {

class VelmoraProject;

/// What the progress screen shows for a tracked run, worked out without a widget: the screen
/// takes a RunView and draws it, so every rule about counters, the bar, the failure heading and
/// the button texts lives here and is tested on its own.

/// One page the run writes, as the project has it now.
struct RunPage {
    QString id;
    QString title;
    PageStatus status = PageStatus::planned;
    QString notes;
};

/// One page chip under the pages step.
struct RunPageChip {
    QString title;
    PageStatus status = PageStatus::planned;
    QString tooltip;
    bool highlighted = false;
    bool operator==(const RunPageChip&) const = default;
};

/// One row of the step list.
struct RunStepRow {
    RunStep step = RunStep::schema;
    RunStepState state = RunStepState::waiting;
    QString label;
    QString description;
    /// A waiting step of a run that failed: it never started.
    bool notStarted = false;
    bool highlighted = false;
    /// "3 of 6" on the pages step of a run that writes pages; empty otherwise.
    QString pagesCount;
    QList<RunPageChip> chips;
    bool operator==(const RunStepRow&) const = default;
};

/// One entry of the failure details: the run's error (no title), or a failed page.
struct RunFailureDetail {
    QString title;
    QString text;
    bool operator==(const RunFailureDetail&) const = default;
};

struct RunView {
    bool failed = false;
    /// The badge's icon: the active step's, a sparkle before any step starts, an exclamation
    /// mark once the run failed.
    QString badgeIcon;
    QString heading;
    QString subheading;
    /// "Step 2 of 3"; none for a one-step run and once the run failed.
    std::optional<QString> stepCounter;
    QString elapsed;
    bool determinate = false;
    /// The bar's value from 0 to 1, before the minimum that keeps it visible.
    double progress = 0;
    QList<RunStepRow> rows;
    /// While running: the tip of the moment and the note below it.
    QString tip;
    QString note;
    /// Once failed: what went wrong, and the buttons.
    QList<RunFailureDetail> details;
    bool canRetry = false;
    QString retryLabel;

    /// The bar's value as drawn: never below 3 %, so a fresh run shows that it moves.
    double shownProgress() const;
};

/// The run's pages that the project still has, in the run's order.
QList<RunPage> runPages(const BuildRun& run, const VelmoraProject& project);

/// A run has failed once it ended: a successful run is removed instead of ending.
bool runFailed(const BuildRun& run);
/// The counter's position and size: none for a one-step run or one that has failed. The
/// position is the active step's, or the number of done steps when none is active, kept
/// between 1 and the number of steps.
std::optional<std::pair<int, int>> runStepCounter(const BuildRun& run);
/// Whether the bar shows a value (else it is indeterminate).
bool runBarDeterminate(const BuildRun& run);
/// (done steps + the written fraction of the active pages step) / steps.
double runProgress(const BuildRun& run, const QList<RunPage>& pages);
/// The run failed only because pages failed: no error text, a failed page, and no step other
/// than the pages step failed.
bool onlyPagesFailed(const BuildRun& run, const QList<RunPage>& pages);
/// Minutes and two-digit seconds: "0:07", "12:30", "75:02".
QString formatElapsed(qint64 milliseconds);
/// From the start to the end, or to `now` while running.
qint64 runElapsedMilliseconds(const BuildRun& run, const Timestamp& now);
/// The step whose tips are shown: the active one, else the first.
std::optional<RunStep> runTipStep(const BuildRun& run);
/// Every this many ticks of the one-second clock the tip moves on.
constexpr int kTipTicks = 7;
/// The tip shown after `ticks` seconds of the screen's clock.
QString runTip(const BuildRun& run, int ticks);
QString pageChipTooltip(PageStatus status);

/// Everything the progress screen shows for `run`, given the workspace's busy label.
RunView describeRun(
    const BuildRun& run, const VelmoraProject& project, const QString& busy, const Timestamp& now, int ticks);

} // namespace Velmora
