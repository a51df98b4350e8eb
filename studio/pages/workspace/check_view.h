#pragma once

#include "core/observable.h"
#include "services/build_errors.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace Velmora {

class PageProblemGroup;
class RunProgressBar;
class SharedProblemGroup;
class Spinner;
class StudioCard;
class WorkspaceController;

/// A small icon that gently pulses while something is being worked on; it stands still with
/// reduced motion and while hidden.
class PulseIcon : public QWidget {
    Q_OBJECT
public:
    explicit PulseIcon(const QString& icon, int size = 18, QWidget* parent = nullptr);
    void setPulsing(bool pulsing);
    bool animating() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateMotion();

    QString m_icon;
    QTimer* m_frames;
    QElapsedTimer m_clock;
    bool m_pulsing = false;
};

/// The workspace's check view: the header with "Check again" and the fix of every fixable file,
/// then the first case that applies: the app is not built yet, the last result (two summary
/// cards, then the clean card, the log, or the problems by page and in shared files), the
/// checking animation, or "Not checked yet".
///
/// It follows the check state, the busy label and the project (coalesced), rebuilding the
/// result's cards only when the result or the plan changed; buttons and verdicts change in
/// place. While a check runs it ticks once a second through the workspace's Delay: the counter
/// every tick, the status line every third.
class CheckView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTick { 1000 };
    static constexpr int kTicksPerLine = 3;

    enum class Body { notScaffolded, results, checking, notChecked };

    explicit CheckView(WorkspaceController& workspace, QWidget* parent = nullptr);
    ~CheckView() override;

    Body body() const { return m_body; }
    QPushButton* checkButton() const { return m_check; }
    QPushButton* fixAllButton() const { return m_fixAll; }
    QPushButton* checkNowButton() const { return m_checkNow; }
    QLabel* checkedAtLabel() const { return m_checkedAt; }
    bool progressLineShown() const;
    /// The verdicts of the "Flutter app" and "API" cards.
    QString appVerdict() const;
    QString apiVerdict() const;
    /// The clean card, the log card and its text box; null when not shown.
    QWidget* cleanCard() const { return m_cleanCard; }
    QWidget* logCard() const { return m_logCard; }
    QPlainTextEdit* logBox() const { return m_logBox; }
    QList<PageProblemGroup*> pageGroups() const { return m_pageGroups; }
    SharedProblemGroup* sharedGroup() const { return m_shared; }
    /// The checking animation's status line and counter.
    QString checkingStatus() const;
    QString checkingCounter() const;
    int ticks() const { return m_ticks; }

    /// "3 errors, 1 warning", "2 warnings", "See the log below" or "No problems" for the
    /// problems of one tool out of the result.
    static QString verdictOf(const QList<Problem>& problems, const BuildErrors& result);

private:
    struct Summary;
    void scheduleRefresh() { m_refresh.schedule(); }
    void refresh();
    void rebuildResults(const BuildErrors& result);
    void updateSummaries(const BuildErrors& result, bool running);
    void updateChecking();
    void startTicking();
    QCoro::Task<> tickLoop();

    QPointer<WorkspaceController> m_workspace;
    CoalescedCall m_refresh { this, [this] { refresh(); } };
    Body m_body = Body::notChecked;
    bool m_wasRunning = false;
    bool m_ticking = false;
    int m_ticks = 0;
    std::optional<BuildErrors> m_shownResult;
    int m_shownRevision = -1;

    QPushButton* m_check;
    Spinner* m_checkSpinner;
    QPushButton* m_fixAll;
    QLabel* m_checkedAt;
    RunProgressBar* m_progressLine;
    QStackedWidget* m_stack;
    QWidget* m_notScaffolded;
    QWidget* m_notChecked;
    QPushButton* m_checkNow;
    QWidget* m_checking;
    QLabel* m_checkingStatus;
    QLabel* m_checkingCounter;
    QList<PulseIcon*> m_lanePulses;
    QWidget* m_results;
    QVBoxLayout* m_resultsLayout;
    Summary* m_appSummary = nullptr;
    Summary* m_apiSummary = nullptr;
    QWidget* m_cleanCard = nullptr;
    QWidget* m_logCard = nullptr;
    QPlainTextEdit* m_logBox = nullptr;
    QList<PageProblemGroup*> m_pageGroups;
    QList<QPushButton*> m_pageFixButtons;
    SharedProblemGroup* m_shared = nullptr;
};

} // namespace Velmora
