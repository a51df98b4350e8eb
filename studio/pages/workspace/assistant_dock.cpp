/*
 * Keeps the assistant strip beside the stage in step with the workspace. Each change to the view
 * state, the review state or the project revision runs sync. Sync recomputes whether the dock is
 * wanted, replaces the panel when the page it serves changes, and slides the width toward 340 or
 * 48. The panel is a child placed by hand at the full open width from the dock's left edge, so a
 * narrowing dock clips it, while the show button sits centred in the 48-pixel strip. The slide
 * writes each frame straight into setFixedWidth, so whatever lays the dock out follows it.
 */
#include "pages/workspace/assistant_dock.h"

#include "controllers/workspace_controller.h"
#include "pages/workspace/assistant_panel.h"
#include "themes/studio_motion.h"
#include "themes/studio_palette.h"
#include "widgets/studio/basics.h"

#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>

namespace Velmora {

AssistantDock::AssistantDock(WorkspaceController& workspace, const WorkspaceHooks& hooks, QWidget* parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_hooks(hooks)
    , m_show(makeIconButton(QStringLiteral("sparkle"), QStringLiteral("Show the assistant"), 32, this))
    , m_slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("assistantDock"));
    m_show->setObjectName(QStringLiteral("showAssistantButton"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The dock starts at its target width, so the first sync finds nothing to slide.
    setFixedWidth(targetWidth());
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    // Each frame fixes the width anew; the resulting resizeEvent re-places the children.
    connect(m_slide, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setFixedWidth(value.toInt()); });

    connect(m_show, &QToolButton::clicked, this, [this] {
        // The button only ever opens: it is hidden while the assistant is open, and the check
        // keeps a late click from toggling it shut.
        if (m_workspace && !m_workspace->assistantOpen())
            m_workspace->toggleAssistant();
    });
    connect(&workspace.viewState(), &ViewState::changed, this, &AssistantDock::sync);
    connect(&workspace.review(), &ReviewState::changed, this, &AssistantDock::sync);
    // A page that leaves the plan while selected: its panel goes with it.
    connect(&workspace, &WorkspaceController::revisionChanged, this, &AssistantDock::sync);
    // Seeded before the first sync, so wantedChanged is emitted only for a later change and never
    // during construction.
    m_wanted = wanted();
    sync();
}

bool AssistantDock::wanted() const
{
    if (!m_workspace)
        return false;
    const WorkspaceController& workspace = *m_workspace;
    const WorkspaceView view = workspace.stageView();
    // The schema view is wanted even while an edit is pending; the review check below applies only
    // to the page view.
    if (view == WorkspaceView::schema)
        return true;
    // A page that left the plan while selected has no assistant either.
    if (view != WorkspaceView::page || !workspace.selectedPageId()
        || !workspace.project().pageById(*workspace.selectedPageId()))
        return false;
    const std::optional<PendingEdit>& edit = workspace.pendingEdit();
    // Reviewing means the pending edit targets the selected page: with page "a" selected, an edit
    // on "a" gives false, while an edit on "b" leaves the dock wanted.
    const bool reviewing = edit && edit->id == *workspace.selectedPageId();
    return !reviewing;
}

int AssistantDock::targetWidth() const
{
    // Without a workspace the dock rests closed at 48.
    return m_workspace && m_workspace->assistantOpen() ? kOpenWidth : kClosedWidth;
}

bool AssistantDock::sliding() const
{
    return m_slide->state() == QAbstractAnimation::Running;
}

std::optional<QString> AssistantDock::panelPage() const
{
    if (!m_workspace || m_workspace->stageView() != WorkspaceView::page)
        return std::nullopt;
    const std::optional<QString>& selected = m_workspace->selectedPageId();
    // A selected id whose page is gone counts as no page, which gives the Data stage's panel.
    if (!selected || !m_workspace->project().pageById(*selected))
        return std::nullopt;
    return selected;
}

void AssistantDock::sync()
{
    if (!m_workspace)
        return;
    const bool nowWanted = wanted();
    if (nowWanted != m_wanted) {
        m_wanted = nowWanted;
        Q_EMIT wantedChanged(nowWanted);
    }

    // A new panel for another page; the Data stage's panel stays while the dock is not wanted.
    const std::optional<QString> page = panelPage();
    // After the first sync a panel always exists. For example, going from page "a" to the schema
    // view gives page nullopt while wanted, so a Data panel replaces the one for "a"; while the
    // dock is unwanted the old panel is kept whatever the page.
    if (!m_panel || (nowWanted && page != m_panelPage)) {
        // The old panel is deleted at once, and panelChanged carries only the new one.
        delete m_panel;
        m_panelPage = page;
        m_panel = new AssistantPanel(*m_workspace, m_hooks, page, this);
        // No layout manages the panel, so its geometry must be set here before it is shown.
        placeChildren();
        Q_EMIT panelChanged(m_panel);
    }

    const bool open = m_workspace->assistantOpen();
    m_panel->setVisible(open);
    m_show->setVisible(!open);
    slideTo(targetWidth());
}

void AssistantDock::slideTo(int width)
{
    // A slide already heading to this width is left running rather than restarted.
    if (m_slide->endValue().toInt() == width && sliding())
        return;
    // At rest at the target width, the width is only reasserted.
    if (this->width() == width && !sliding()) {
        setFixedWidth(width);
        return;
    }
    // Stopping first makes a reversal start from where the dock is now: opening from 48 toward 340
    // and closing at 200 slides 200 to 48.
    m_slide->stop();
    // A hidden dock or reduced motion jumps straight to the width.
    if (StudioMotion::reduced() || !isVisible()) {
        setFixedWidth(width);
        return;
    }
    m_slide->setStartValue(this->width());
    m_slide->setEndValue(width);
    m_slide->start();
}

void AssistantDock::placeChildren()
{
    // The panel keeps its width while the dock slides, so it is cut rather than squeezed.
    if (m_panel)
        m_panel->setGeometry(0, 0, kOpenWidth, height());
    // The button is centred across the closed strip, 12 pixels from the top: a 32-wide button
    // lands at x = 8.
    m_show->move((kClosedWidth - m_show->width()) / 2, 12);
}

void AssistantDock::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Each resize, animated frames included, keeps the panel as tall as the dock.
    placeChildren();
}

void AssistantDock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const StudioPalette& palette = StudioPalette::current();
    painter.fillRect(rect(), palette.panel);
    // A one-pixel border line runs down the left edge, against the stage.
    painter.fillRect(QRect(0, 0, 1, height()), palette.border);
}

} // namespace Velmora
