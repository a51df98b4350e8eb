/*
 * Picks which widget fills the workspace's stage and keeps that choice in step with the
 * controller. A QStackedLayout holds several views: the build progress widget from the start, the
 * plan and review views once first needed, and the other stage views, which viewFor makes on
 * demand from the hooks or as placeholders. sync chooses among them whenever the run, the review
 * state or the view state changes. The assistant dock sits to the right of the stack in the same
 * row. setHooks rebuilds the dock and the hook-made stage views.
 */
#include "pages/workspace/stage_area.h"

#include "controllers/workspace_controller.h"
#include "pages/workspace/assistant_dock.h"
#include "pages/workspace/build_progress.h"
#include "pages/workspace/plan_view.h"
#include "pages/workspace/review_view.h"
#include "themes/studio_icons.h"
#include "themes/studio_palette.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"

#include <QBoxLayout>
#include <QLabel>
#include <QStackedLayout>

namespace Velmora {

using namespace Layouting;

namespace {

/// A quiet note in place of a view that is not there yet.
QWidget* placeholderView(const QString& title, const QString& what)
{
    // Returns a widget with no parent; viewFor adds it to the stack, and dropViews or a page
    // change deletes it.
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("stagePlaceholder"));
    auto* icon = new QLabel;
    icon->setPixmap(StudioIcons::pixmap(QStringLiteral("construction"), StudioPalette::current().faint, 40));
    auto* heading = makeLabel(title, QStringLiteral("heading"));
    auto* note = makeLabel(notYetTooltip(what), QStringLiteral("muted"));
    // Equal stretches above and below centre the icon, heading and note vertically.
    Column {
        Stretch {},
        aligned(icon, Qt::AlignHCenter),
        Space { 10 },
        aligned(heading, Qt::AlignHCenter),
        Space { 4 },
        aligned(note, Qt::AlignHCenter),
        Stretch {},
    }
        .attachTo(view);
    return view;
}

} // namespace

StageArea::StageArea(WorkspaceController& workspace, SharedWorkspaceHooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_hooks(hooks ? std::move(hooks) : std::make_shared<const WorkspaceHooks>())
    , m_stack(new QStackedLayout)
    , m_progress(new BuildProgress(workspace))
{
    setObjectName(QStringLiteral("stageArea"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // The progress widget is the only view made up front; all the others are added to the stack on
    // demand.
    m_stack->addWidget(m_progress);
    row->addLayout(m_stack, 1);
    // The dock is added after the stack, so it lands to the right; makeDock reaches the row
    // through layout(), so the row must already be installed on this widget.
    makeDock();
    connect(&workspace, &WorkspaceController::runChanged, this, &StageArea::sync);
    connect(&workspace.review(), &ReviewState::changed, this, &StageArea::sync);
    connect(&workspace.viewState(), &ViewState::changed, this, &StageArea::sync);
    // Runs once so the stack shows the right view before any signal fires.
    sync();
}

void StageArea::setHooks(SharedWorkspaceHooks hooks)
{
    m_hooks = hooks ? std::move(hooks) : std::make_shared<const WorkspaceHooks>();
    // Stage views made from the old hooks are deleted so that viewFor builds them again from the
    // new ones; the plan view is kept and only handed the new hooks, and the review view stays as
    // it is.
    dropViews();
    if (m_plan)
        m_plan->setHooks(m_hooks);
    makeDock();
    sync();
}

void StageArea::makeDock()
{
    // m_workspace is a guarded pointer, so no dock is made once the controller is gone.
    if (!m_workspace)
        return;
    if (m_dock) {
        // The old dock was built from the old hooks, so it is taken out of the row and deleted
        // before its replacement is appended at the end.
        layout()->removeWidget(m_dock);
        delete m_dock;
    }
    m_dock = new AssistantDock(*m_workspace, *m_hooks);
    static_cast<QHBoxLayout*>(layout())->addWidget(m_dock);
    m_dock->setVisible(m_dock->wanted());
    // The connection's context is the dock, so it goes away with the dock when makeDock runs
    // again.
    connect(m_dock, &AssistantDock::wantedChanged, m_dock, &QWidget::setVisible);
}

QWidget* StageArea::currentView() const
{
    return m_stack->currentWidget();
}

bool StageArea::showsProgress() const
{
    return m_stack->currentWidget() == m_progress;
}

bool StageArea::showsPlan() const
{
    // The null check keeps this false before the plan view exists, even when the stack has no
    // current widget and both pointers would be null.
    return m_plan && m_stack->currentWidget() == m_plan;
}

bool StageArea::showsReview() const
{
    return m_review && m_stack->currentWidget() == m_review;
}

void StageArea::dropViews()
{
    // Only views in m_views are dropped; the progress, plan and review views are separate members
    // and stay.
    for (QWidget* view : std::as_const(m_views)) {
        m_stack->removeWidget(view);
        delete view;
    }
    m_views.clear();
    m_pageViewFor.clear();
}

QWidget* StageArea::viewFor(WorkspaceView view, const QString& pageId)
{
    // Taking a reference into the hash inserts a null entry for a view not yet made, and assigning
    // to made below stores the new widget in place.
    QWidget*& made = m_views[view];
    // Example: with a code view made for page a, selecting page b deletes it and asks the hook
    // again with b; the other stage views are reused for as long as they exist.
    if (made && view == WorkspaceView::page && m_pageViewFor != pageId) {
        // A new page gets a new code view.
        m_stack->removeWidget(made);
        delete made;
        made = nullptr;
    }
    if (made)
        return made;
    const WorkspaceHooks& hooks = *m_hooks;
    switch (view) {
    case WorkspaceView::schema:
        // A missing hook and a hook that returns null both fall back to a placeholder.
        made = hooks.schemaView ? hooks.schemaView() : nullptr;
        if (!made)
            made = placeholderView(QStringLiteral("Data"), QStringLiteral("The schema view"));
        break;
    case WorkspaceView::check:
        made = hooks.checkView ? hooks.checkView() : nullptr;
        if (!made)
            made = placeholderView(QStringLiteral("Check"), QStringLiteral("The check view"));
        break;
    case WorkspaceView::ship:
        made = hooks.shipView ? hooks.shipView() : nullptr;
        if (!made)
            made = placeholderView(QStringLiteral("Ship"), QStringLiteral("The ship view"));
        break;
    case WorkspaceView::page:
        made = hooks.pageCodeView ? hooks.pageCodeView(pageId) : nullptr;
        if (!made)
            made = placeholderView(QStringLiteral("Page code"), QStringLiteral("The page code view"));
        // Recorded even when a placeholder was made, so the placeholder is also replaced on the
        // next page change.
        m_pageViewFor = pageId;
        break;
    case WorkspaceView::plan:
    case WorkspaceView::terminal:
        // sync returns before reaching viewFor for the plan view, so only the terminal view gets
        // this empty widget.
        made = new QWidget; // the terminal panel shows instead of the stage area
        break;
    }
    // Each newly made view joins the stack once; cached views returned above are already in it.
    m_stack->addWidget(made);
    return made;
}

void StageArea::sync()
{
    if (!m_workspace)
        return;
    // The plan view shows a tracked run itself, so the run's progress does not cover it.
    const WorkspaceView view = m_workspace->view();
    const std::optional<QString>& selected = m_workspace->selectedPageId();
    // A page view with no page selected falls back to the plan; this check comes before the run
    // check, so the plan is never covered by the progress.
    const bool plan = view == WorkspaceView::plan || (view == WorkspaceView::page && !selected);
    if (plan) {
        if (!m_plan) {
            m_plan = new PlanView(*m_workspace, m_hooks);
            m_stack->addWidget(m_plan);
        }
        m_stack->setCurrentWidget(m_plan);
        return;
    }
    // A run's progress covers every other view except the plan, including a pending review.
    if (m_workspace->run()) {
        m_stack->setCurrentWidget(m_progress);
        return;
    }
    // The selected page's edit waiting for review takes the page view's place.
    const std::optional<PendingEdit>& edit = m_workspace->pendingEdit();
    // The edit's id must equal the selected page's id; an edit for another page leaves that page's
    // own view in place.
    const bool review = view == WorkspaceView::page && edit && selected == edit->id;
    if (review) {
        if (!m_review) {
            m_review = new ReviewView(*m_workspace);
            m_stack->addWidget(m_review);
        }
        m_stack->setCurrentWidget(m_review);
        return;
    }
    // With no selection the page id is empty; only the page case reads it.
    m_stack->setCurrentWidget(viewFor(view, selected.value_or(QString())));
}

} // namespace Velmora
