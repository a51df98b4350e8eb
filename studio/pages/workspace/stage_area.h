#pragma once

#include "controllers/workspace_types.h"
#include "pages/workspace/workspace_hooks.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace Velmora {

class AssistantDock;
class BuildProgress;
class PlanView;
class ReviewView;
class WorkspaceController;

/// The area of the current stage: the stage's own view (the plan view; the schema, check, ship
/// and page code views from the workspace's hooks, or a quiet note while a hook is empty), the
/// review of the selected page's waiting AI edit, or, while a tracked run exists, the run's
/// progress in their place (the plan view shows the run itself). To the right, the slot of the
/// assistant dock.
class StageArea : public QWidget {
    Q_OBJECT
public:
    explicit StageArea(
        WorkspaceController& workspace, SharedWorkspaceHooks hooks = {}, QWidget* parent = nullptr);

    /// The views are made again with the new hooks.
    void setHooks(SharedWorkspaceHooks hooks);
    /// The assistant dock beside the stage's view, shown while it is wanted.
    AssistantDock* dock() const { return m_dock; }

    /// The view that shows now.
    QWidget* currentView() const;
    BuildProgress* progress() const { return m_progress; }
    /// Whether the run's progress is what shows now.
    bool showsProgress() const;
    /// Whether the review of the selected page's edit is what shows now.
    bool showsReview() const;
    ReviewView* review() const { return m_review; }
    /// Whether the plan view is what shows now (it shows a tracked run itself).
    bool showsPlan() const;
    PlanView* plan() const { return m_plan; }
    /// The schema, check, ship or page code view (or its placeholder) made for the view, if any.
    QWidget* stageView(WorkspaceView view) const { return m_views.value(view); }

private:
    void sync();
    /// The view of a stage other than the plan, made on first use (the page code view again for
    /// each page).
    QWidget* viewFor(WorkspaceView view, const QString& pageId);
    void dropViews();
    void makeDock();

    QPointer<WorkspaceController> m_workspace;
    SharedWorkspaceHooks m_hooks;
    QStackedLayout* m_stack;
    AssistantDock* m_dock = nullptr;
    BuildProgress* m_progress;
    ReviewView* m_review = nullptr; // made when first shown
    PlanView* m_plan = nullptr; // made when first shown
    QHash<WorkspaceView, QWidget*> m_views;
    QString m_pageViewFor; // the page the page code view was made for
};

} // namespace Velmora
