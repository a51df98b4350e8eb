#pragma once

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace Velmora {

class BuildProgress;
class PlanView;
class ReviewView;
class WorkspaceController;

/// The area of the current stage: the stage's own view, or, while a tracked run exists, the
/// run's progress in its place (the plan view shows the run itself); on a page whose AI edit
/// waits for review, the review. Until the stages have
/// their views it holds a placeholder that names the project; `setStageView` puts a real one in.
class StageArea : public QWidget {
    Q_OBJECT
public:
    explicit StageArea(WorkspaceController& workspace, QWidget* parent = nullptr);

    /// Replaces the stage's view (the old one is deleted).
    void setStageView(QWidget* view);
    QWidget* stageView() const { return m_stageView; }
    BuildProgress* progress() const { return m_progress; }
    /// Whether the run's progress is what shows now.
    bool showsProgress() const;
    /// Whether the review of the selected page's edit is what shows now.
    bool showsReview() const;
    ReviewView* review() const { return m_review; }
    /// Whether the plan view is what shows now (it shows a tracked run itself).
    bool showsPlan() const;
    PlanView* plan() const { return m_plan; }

private:
    void sync();

    QPointer<WorkspaceController> m_workspace;
    QStackedLayout* m_stack;
    QWidget* m_stageView;
    BuildProgress* m_progress;
    ReviewView* m_review = nullptr; // made when first shown
    PlanView* m_plan = nullptr; // made when first shown
};

} // namespace Velmora
