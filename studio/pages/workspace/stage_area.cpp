#include "pages/workspace/stage_area.h"

#include "controllers/workspace_controller.h"
#include "pages/workspace/build_progress.h"
#include "pages/workspace/plan_view.h"
#include "pages/workspace/review_view.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"

#include <QLabel>
#include <QStackedLayout>

namespace Velmora {

using namespace Layouting;

namespace {

QWidget* placeholderView(const VelmoraProject& project)
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("stagePlaceholder"));
    auto* note = makeLabel(QStringLiteral("The workspace of ") + project.name, QStringLiteral("heading"));
    auto* folder = makeLabel(project.folder, QStringLiteral("muted"));
    Column {
        Stretch {},
        aligned(note, Qt::AlignHCenter),
        Space { 6 },
        aligned(folder, Qt::AlignHCenter),
        Stretch {},
    }
        .attachTo(view);
    return view;
}

} // namespace

StageArea::StageArea(WorkspaceController& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_stack(new QStackedLayout(this))
    , m_stageView(placeholderView(workspace.project()))
    , m_progress(new BuildProgress(workspace))
{
    setObjectName(QStringLiteral("stageArea"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_stageView);
    m_stack->addWidget(m_progress);
    connect(&workspace, &WorkspaceController::runChanged, this, &StageArea::sync);
    connect(&workspace.review(), &ReviewState::changed, this, &StageArea::sync);
    connect(&workspace.viewState(), &ViewState::changed, this, &StageArea::sync);
    sync();
}

void StageArea::setStageView(QWidget* view)
{
    const bool showing = m_stack->currentWidget() == m_stageView;
    m_stack->removeWidget(m_stageView);
    delete m_stageView;
    m_stageView = view;
    m_stack->insertWidget(0, m_stageView);
    if (showing)
        m_stack->setCurrentWidget(m_stageView);
    sync();
}

bool StageArea::showsProgress() const
{
    return m_stack->currentWidget() == m_progress;
}

bool StageArea::showsPlan() const
{
    return m_plan && m_stack->currentWidget() == m_plan;
}

bool StageArea::showsReview() const
{
    return m_review && m_stack->currentWidget() == m_review;
}

void StageArea::sync()
{
    if (!m_workspace)
        return;
    // The plan view shows a tracked run itself, so the run's progress does not cover it.
    const WorkspaceView view = m_workspace->view();
    const bool plan
        = view == WorkspaceView::plan || (view == WorkspaceView::page && !m_workspace->selectedPageId());
    if (plan) {
        if (!m_plan) {
            m_plan = new PlanView(*m_workspace);
            m_stack->addWidget(m_plan);
        }
        m_stack->setCurrentWidget(m_plan);
        return;
    }
    if (m_workspace->run()) {
        m_stack->setCurrentWidget(m_progress);
        return;
    }
    // The selected page's edit waiting for review takes the page view's place.
    const std::optional<PendingEdit>& edit = m_workspace->pendingEdit();
    const bool review = view == WorkspaceView::page && edit && m_workspace->selectedPageId() == edit->id;
    if (review && !m_review) {
        m_review = new ReviewView(*m_workspace);
        m_stack->addWidget(m_review);
    }
    m_stack->setCurrentWidget(review ? static_cast<QWidget*>(m_review) : m_stageView);
}

} // namespace Velmora
