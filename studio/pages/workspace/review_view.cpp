/*
 * Builds the review screen from a header, a file list, a diff pane and a summary, and `refresh`
 * redraws all four from the workspace's pending edit. Clicks on ticks and hunks go straight to
 * ReviewState. Discard, accept and revise go through the controller. None of the parts updates
 * itself from its own clicks: every change comes back through `scheduleRefresh`. `refresh`
 * compares the edit's serial with the last one shown, and only a new serial resets the selection
 * and the revise box.
 */
#include "pages/workspace/review_view.h"

#include "controllers/workspace_controller.h"
#include "core/detach.h"
#include "pages/workspace/review_diff_pane.h"
#include "pages/workspace/review_diffs.h"
#include "pages/workspace/review_file_list.h"
#include "pages/workspace/review_header.h"
#include "pages/workspace/review_summary.h"
#include "widgets/layouting.h"

#include <algorithm>

namespace Velmora {

using namespace Layouting;

ReviewView::ReviewView(WorkspaceController& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_diffs(new ReviewDiffs(this))
    , m_content(new QWidget)
    , m_header(new ReviewHeader)
    , m_files(new ReviewFileList)
    , m_pane(new ReviewDiffPane)
    , m_summary(new ReviewSummary)
{
    setObjectName(QStringLiteral("reviewView"));
    setProperty("role", QStringLiteral("screen"));
    setAttribute(Qt::WA_StyledBackground);

    // Everything goes inside m_content, so `refresh` can hide the whole screen in one call when no
    // edit is pending.
    Column {
        m_header,
        stretched(Row { m_files, stretched(m_pane), m_summary }.emerge()),
    }
        .attachTo(m_content);
    Column { m_content }.attachTo(this);
    // Sets the summary's visibility before any resize arrives; `resizeEvent` keeps it in step
    // after that.
    updateSummaryVisibility();

    ReviewState& review = workspace.review();
    connect(m_header, &ReviewHeader::discardClicked, this, [this] {
        // m_workspace is a QPointer, so once the controller is destroyed these clicks do nothing.
        if (m_workspace)
            m_workspace->discardPendingEdit();
    });
    connect(m_header, &ReviewHeader::acceptClicked, this, [this] {
        if (m_workspace)
            detach(m_workspace->applyPendingEdit());
    });
    connect(m_files, &ReviewFileList::fileSelected, this, &ReviewView::select);
    connect(m_files, &ReviewFileList::tickClicked, &review, &ReviewState::setChangeAccepted);
    connect(m_pane, &ReviewDiffPane::fileAccepted, &review, &ReviewState::setChangeAccepted);
    connect(m_pane, &ReviewDiffPane::hunkToggled, &review, &ReviewState::setHunkIncluded);
    // Next is not bounded here; `refresh` clamps it instead. With 3 changes, 2 + 1 = 3 is clamped
    // back to 2.
    connect(m_pane, &ReviewDiffPane::nextClicked, this, [this] { select(m_selected + 1); });
    connect(m_summary, &ReviewSummary::reviseClicked, this, [this](const QString& text) {
        if (m_workspace)
            detach(m_workspace->reviseEdit(text));
    });

    // All four sources go through the coalesced call, so a burst of changes costs one redraw.
    connect(&review, &ReviewState::changed, this, &ReviewView::scheduleRefresh);
    connect(&workspace, &WorkspaceController::busyChanged, this, &ReviewView::scheduleRefresh);
    connect(&workspace, &WorkspaceController::revisionChanged, this, &ReviewView::scheduleRefresh);
    connect(m_diffs, &ReviewDiffs::ready, this, &ReviewView::scheduleRefresh);
    // Called directly so the parts show the current edit as soon as the view exists.
    refresh();
}

ReviewView::~ReviewView() = default;

void ReviewView::select(int index)
{
    // An unchanged index skips a full redraw of every part.
    if (index == m_selected)
        return;
    m_selected = index;
    refresh();
}

void ReviewView::refresh()
{
    // The pointer to the optional lets a missing controller and a missing edit take the same
    // branch.
    const std::optional<PendingEdit>* pending = m_workspace ? &m_workspace->review().pendingEdit() : nullptr;
    if (!pending || !*pending) {
        // Forgetting the serial means a later edit is always treated as new, even if its serial
        // matches the old one.
        m_shownSerial.reset();
        m_diffs->clear();
        m_content->hide();
        return;
    }
    const PendingEdit& edit = **pending;
    if (m_shownSerial != edit.serial) {
        m_shownSerial = edit.serial;
        m_selected = 0;
        m_summary->clearRevise();
    }
    // Example: with 4 changes, 7 becomes 3; with no changes, the upper bound is max(0, -1) = 0, so
    // the index is 0.
    m_selected = std::clamp(m_selected, 0, std::max(0, int(edit.changes.size()) - 1));
    m_diffs->track(edit);

    const WorkspaceController& workspace = *m_workspace;
    const PageSpec* page = workspace.project().pageById(edit.id);
    const bool busy = workspace.isBusy();
    // all_of on an empty list is true, so an edit with no changes counts as page files only.
    const bool onlyPageFiles = std::all_of(edit.changes.cbegin(), edit.changes.cend(),
        [&](const FileChange& change) { return workspace.isFixable(change.path); });
    const bool offerRevise = !edit.instruction.isEmpty() && !edit.appWide && page;

    // A page that no longer exists passes a null title.
    m_header->showEdit(edit, *m_diffs, busy, page ? &page->title : nullptr);
    m_files->showEdit(edit, *m_diffs, m_selected);
    m_pane->showEdit(edit, *m_diffs, m_selected);
    m_summary->showEdit(edit, busy, onlyPageFiles, offerRevise);
    m_content->show();
}

void ReviewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateSummaryVisibility();
}

void ReviewView::updateSummaryVisibility()
{
    // The summary shows at a width of 1000 and hides at 999.
    m_summary->setVisible(width() >= kSummaryMinWidth);
}

} // namespace Velmora
