#pragma once

#include "core/observable.h"
#include "core/timestamp.h"
#include "models/build_run_view.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

namespace Velmora {

class ProgressBadge;
class RunProgressBar;
class StudioCard;
class WorkspaceController;

/// The progress screen of a tracked run, shown by the workspace in place of the stage view
/// while `run()` is set. It draws `describeRun` of the current run: the badge, the heading, the
/// step counter and the clock, the bar, the step list with the page chips, and either the tip of
/// the moment or, once the run failed, what went wrong with "Close" and the retry button.
///
/// It redraws (coalesced) when the run, the busy label or the project changes, and once per
/// tick of its clock: a one-second wait through the workspace's Delay, so tests drive it. The
/// tick count moves the tips on every seven ticks. It shows nothing while there is no run.
class BuildProgress : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 640;
    static constexpr std::chrono::milliseconds kTick { 1000 };

    explicit BuildProgress(WorkspaceController& workspace, QWidget* parent = nullptr);
    ~BuildProgress() override;

    /// Where the elapsed time is read from (tests fix it).
    void setClock(std::function<Timestamp()> now);
    /// Ticks of the clock since the current run first showed.
    int ticks() const { return m_ticks; }
    /// What the screen shows; none without a run.
    const std::optional<RunView>& shown() const { return m_view; }

    QPushButton* closeButton() const { return m_close; }
    QPushButton* retryButton() const { return m_retry; }

private:
    void scheduleRefresh();
    void refresh();
    void showView(const RunView& view);
    void fillSteps(const RunView& view);
    void fillDetails(const RunView& view);
    void updateIcons();
    bool wantsTicks() const;
    void startTicking();
    QCoro::Task<> tickLoop();

    QPointer<WorkspaceController> m_workspace;
    std::function<Timestamp()> m_now = &Timestamp::now;
    std::optional<RunView> m_view;
    std::weak_ptr<const BuildRun> m_shownRun;
    int m_ticks = 0;
    bool m_ticking = false;
    CoalescedCall m_refresh { this, [this] { refresh(); } };
    std::optional<QList<RunStepRow>> m_shownRows; // what the step list draws now
    std::optional<QList<RunFailureDetail>> m_shownDetails;

    QWidget* m_content;
    ProgressBadge* m_badge;
    QLabel* m_heading;
    QLabel* m_subheading;
    QLabel* m_counter;
    QLabel* m_clockIcon;
    QLabel* m_elapsed;
    RunProgressBar* m_bar;
    StudioCard* m_steps;
    QVBoxLayout* m_stepList;
    QWidget* m_running;
    QLabel* m_tipIcon;
    QLabel* m_tip;
    QLabel* m_note;
    QWidget* m_failure;
    QTextEdit* m_details;
    QPushButton* m_close;
    QPushButton* m_retry;
};

} // namespace Velmora
