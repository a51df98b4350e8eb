/*
 * Turns a BuildRun and the project's current pages into a RunView, the plain data that the
 * progress screen draws. describeRun gathers the run's pages through runPages, then fills the
 * badge, counter, elapsed time and bar from the small helpers below. It builds one row per step,
 * with page chips under the pages step, and then adds either the failure texts from
 * describeFailure or the running heading, tip and note. A run counts as failed once it has ended,
 * because a successful run is removed rather than ended.
 */
#include "models/build_run_view.h"

#include "models/project.h"

#include <algorithm>

namespace Velmora {

namespace {

int countPages(const QList<RunPage>& pages, std::initializer_list<PageStatus> statuses)
{
    // Counts the pages whose status is any of `statuses`; for example, pages that are generated,
    // failed and planned give 2 for {generated, failed}.
    return int(std::count_if(pages.cbegin(), pages.cend(), [&](const RunPage& page) {
        return std::find(statuses.begin(), statuses.end(), page.status) != statuses.end();
    }));
}

/// The icon file of a step: the stored names use "_", the icon files "-".
QString stepIcon(RunStep step)
{
    // For example, "edit_note" becomes "edit-note" and "fact_check" becomes "fact-check".
    return enumIcon(step).replace(QLatin1Char('_'), QLatin1Char('-'));
}

void describeFailure(const BuildRun& run, const QList<RunPage>& pages, RunView& view)
{
    const int failedPages = countPages(pages, { PageStatus::failed });
    const bool pagesOnly = onlyPagesFailed(run, pages);
    // There are three cases: the run's only page failed; some of several pages failed; or a step
    // other than pages failed, or the run carries error text.
    if (pagesOnly && pages.size() == 1) {
        view.heading = pages.front().title + QStringLiteral(" was not written");
        view.subheading = QStringLiteral(
            "Nothing was changed on disk for this page. Try again, or change its details first.");
    } else if (pagesOnly) {
        // For example, 2 failed pages of 5 give "2 of 5 pages were not written".
        view.heading = QString::number(failedPages) + QStringLiteral(" of ") + QString::number(pages.size())
            + QStringLiteral(" pages were not written");
        view.subheading = QStringLiteral(
            "The other pages are written. Try the failed ones again, or change their details first.");
    } else {
        view.heading = run.title + QStringLiteral(" stopped");
        // Names the first failed step in the flow's order; with no failed step the subheading
        // stays generic.
        const auto failedStep = std::find_if(run.steps.cbegin(), run.steps.cend(),
            [](const auto& entry) { return entry.second == RunStepState::failed; });
        view.subheading = failedStep == run.steps.cend()
            ? QStringLiteral("Something went wrong. Nothing finished so far is lost.")
            : QStringLiteral("Something went wrong in \"") + enumLabel(failedStep->first)
                + QStringLiteral("\". Nothing finished so far is lost.");
    }

    // The run's error comes first with an empty title, then each failed page with its trimmed
    // notes or a fallback text.
    if (run.error)
        view.details.append({ QString(), *run.error });
    for (const RunPage& page : pages) {
        if (page.status != PageStatus::failed)
            continue;
        const QString reason = page.notes.trimmed();
        view.details.append(
            { page.title, reason.isEmpty() ? QStringLiteral("No reason was given.") : reason });
    }

    // Retry is offered only when the run carries a retry action.
    view.canRetry = bool(run.retry);
    if (pagesOnly && pages.size() > 1) {
        // For example, 1 failed page gives "Write the 1 failed page again" and 3 give "Write the 3
        // failed pages again".
        view.retryLabel = QStringLiteral("Write the ") + QString::number(failedPages)
            + QStringLiteral(" failed page") + (failedPages == 1 ? QString() : QStringLiteral("s"))
            + QStringLiteral(" again");
    } else {
        view.retryLabel = QStringLiteral("Try again");
    }
}

} // namespace

double RunView::shownProgress() const
{
    // Values below 0.03 are raised to 0.03, so a run at 0 still draws a sliver.
    return std::clamp(progress, 0.03, 1.0);
}

QList<RunPage> runPages(const BuildRun& run, const VelmoraProject& project)
{
    QList<RunPage> pages;
    for (const QString& id : run.pages) {
        // Ids the project no longer has are skipped, so the result can be shorter than run.pages.
        if (const PageSpec* page = project.pageById(id))
            pages.append({ page->id, page->title, page->status, page->notes });
    }
    return pages;
}

bool runFailed(const BuildRun& run)
{
    return run.ended();
}

std::optional<std::pair<int, int>> runStepCounter(const BuildRun& run)
{
    const int steps = int(run.steps.size());
    // No counter is shown for a run with zero or one step, or for a failed run.
    if (steps <= 1 || runFailed(run))
        return std::nullopt;
    // The position starts at the number of done steps. An active step overrides it with that
    // step's 1-based index, and the last match wins. For example, with four steps and the third
    // active, the counter reads 3 of 4. With none active and two done, it reads 2 of 4. With none
    // done, the clamp lifts 0 to 1.
    int position = run.count(RunStepState::done);
    if (const std::optional<RunStep> active = run.active()) {
        for (int i = 0; i < steps; ++i) {
            if (run.steps[i].first == *active)
                position = i + 1;
        }
    }
    return std::pair { std::clamp(position, 1, steps), steps };
}

bool runBarDeterminate(const BuildRun& run)
{
    // The bar is indeterminate only for a running run that has at most one step and no pages.
    return run.steps.size() > 1 || !run.pages.isEmpty() || runFailed(run);
}

double runProgress(const BuildRun& run, const QList<RunPage>& pages)
{
    const int steps = int(run.steps.size());
    if (steps == 0)
        return 0;
    double written = 0;
    // While the pages step is active, each written or failed page adds its share of one step. For
    // example, with 3 steps, 1 done and 2 of 4 pages settled, the result is (1 + 0.5) / 3 = 0.5.
    if (run.state(RunStep::pages) == RunStepState::active && !pages.isEmpty())
        written = double(countPages(pages, { PageStatus::generated, PageStatus::failed })) / pages.size();
    return std::clamp((run.count(RunStepState::done) + written) / steps, 0.0, 1.0);
}

bool onlyPagesFailed(const BuildRun& run, const QList<RunPage>& pages)
{
    // Error text on the run means something beyond the pages went wrong, and with no failed page
    // the pages did not cause the failure.
    if (run.error || countPages(pages, { PageStatus::failed }) == 0)
        return false;
    return std::none_of(run.steps.cbegin(), run.steps.cend(), [](const auto& entry) {
        return entry.first != RunStep::pages && entry.second == RunStepState::failed;
    });
}

QString formatElapsed(qint64 milliseconds)
{
    // Negative input counts as 0. For example, 754000 ms is 754 s, shown as "12:34".
    const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
    return QString::number(seconds / 60) + QLatin1Char(':')
        + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

qint64 runElapsedMilliseconds(const BuildRun& run, const Timestamp& now)
{
    // Once finishedAt is set, the elapsed time stops growing.
    const Timestamp end = run.finishedAt.value_or(now);
    return (end.microsecondsSinceEpoch() - run.startedAt.microsecondsSinceEpoch()) / 1000;
}

std::optional<RunStep> runTipStep(const BuildRun& run)
{
    if (const std::optional<RunStep> active = run.active())
        return active;
    // Before any step starts, the first step's tips are shown; a run without steps has none.
    if (run.steps.isEmpty())
        return std::nullopt;
    return run.steps.front().first;
}

QString runTip(const BuildRun& run, int ticks)
{
    const std::optional<RunStep> step = runTipStep(run);
    if (!step)
        return {};
    const QStringList tips = runStepTips(*step);
    if (tips.isEmpty())
        return {};
    // Negative ticks count as 0. For example, with kTipTicks 7 and three tips, 20 ticks give 20 /
    // 7 = 2, so the third tip shows, and 21 ticks give 3 % 3 = 0, so the list wraps to the first
    // tip.
    return tips.at((std::max(ticks, 0) / kTipTicks) % tips.size());
}

QString pageChipTooltip(PageStatus status)
{
    switch (status) {
    case PageStatus::planned:
        return QStringLiteral("Waiting its turn");
    case PageStatus::generating:
        return QStringLiteral("Writing");
    case PageStatus::generated:
        return QStringLiteral("Written");
    case PageStatus::failed:
        return QStringLiteral("Failed; write it again from its card");
    }
    // Reached only for a value outside the enum.
    return {};
}

RunView describeRun(
    const BuildRun& run, const VelmoraProject& project, const QString& busy, const Timestamp& now, int ticks)
{
    const QList<RunPage> pages = runPages(run, project);
    RunView view;
    view.failed = runFailed(run);
    const std::optional<RunStep> active = run.active();
    // Failure takes precedence over the active step; the sparkle shows only when nothing is
    // active.
    view.badgeIcon = view.failed ? QStringLiteral("exclamation")
        : active                 ? stepIcon(*active)
                                 : QStringLiteral("sparkle");
    if (const auto counter = runStepCounter(run)) {
        view.stepCounter = QStringLiteral("Step ") + QString::number(counter->first) + QStringLiteral(" of ")
            + QString::number(counter->second);
    }
    view.elapsed = formatElapsed(runElapsedMilliseconds(run, now));
    view.determinate = runBarDeterminate(run);
    view.progress = runProgress(run, pages);

    for (const auto& [step, state] : run.steps) {
        RunStepRow row;
        row.step = step;
        row.state = state;
        row.label = enumLabel(step);
        row.description = enumDescription(step);
        // A waiting row is marked as never started only once the run has failed.
        row.notStarted = view.failed && state == RunStepState::waiting;
        row.highlighted = state == RunStepState::active;
        // The count here includes only generated pages, while runProgress also counts failed ones
        // as settled.
        if (step == RunStep::pages && !pages.isEmpty()) {
            row.pagesCount = QString::number(countPages(pages, { PageStatus::generated }))
                + QStringLiteral(" of ") + QString::number(pages.size());
            for (const RunPage& page : pages)
                row.chips.append({ page.title, page.status, pageChipTooltip(page.status),
                    page.status == PageStatus::generating });
        }
        view.rows.append(row);
    }

    if (view.failed) {
        describeFailure(run, pages, view);
    } else {
        view.heading = run.title;
        // An empty busy label falls back to "Finishing up…".
        view.subheading = busy.isEmpty() ? QStringLiteral("Finishing up…") : busy + QStringLiteral("…");
        view.tip = runTip(run, ticks);
        view.note = QStringLiteral("This screen closes by itself when the work is done.");
    }
    return view;
}

} // namespace Velmora
