#pragma once

#include "core/observable.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace Velmora {

class ReviewDiffPane;
class ReviewDiffs;
class ReviewFileList;
class ReviewHeader;
class ReviewSummary;
class WorkspaceController;

/// The review of the AI edit waiting in the workspace (`review().pendingEdit()`): the header
/// with the buttons that discard or accept it, the list of proposed files with their ticks, the
/// selected file's diff, and, on a window at least 1000 wide, the summary with the safety checks
/// and the box that asks for another version.
///
/// The diffs are made off the UI thread by its ReviewDiffs; until a file's diff is there its
/// counts and its pane say it is being compared. Ticks and hunk choices go straight to the
/// review state, and the screen redraws (coalesced) from the workspace whenever the review, the
/// busy label or the project changes. A new edit starts afresh: the first file and an empty
/// revise box; otherwise both are kept across redraws. Without a pending edit it shows nothing.
class ReviewView : public QWidget {
    Q_OBJECT
public:
    /// The narrowest screen that shows the summary pane.
    static constexpr int kSummaryMinWidth = 1000;

    explicit ReviewView(WorkspaceController& workspace, QWidget* parent = nullptr);
    ~ReviewView() override;

    /// The index of the file shown in the diff pane.
    int selected() const { return m_selected; }
    void select(int index);

    ReviewHeader* header() const { return m_header; }
    ReviewFileList* fileList() const { return m_files; }
    ReviewDiffPane* diffPane() const { return m_pane; }
    ReviewSummary* summary() const { return m_summary; }
    ReviewDiffs* diffs() const { return m_diffs; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRefresh() { m_refresh.schedule(); }
    void refresh();
    void updateSummaryVisibility();

    QPointer<WorkspaceController> m_workspace;
    ReviewDiffs* m_diffs;
    std::optional<quint64> m_shownSerial;
    int m_selected = 0;
    CoalescedCall m_refresh { this, [this] { refresh(); } };

    QWidget* m_content;
    ReviewHeader* m_header;
    ReviewFileList* m_files;
    ReviewDiffPane* m_pane;
    ReviewSummary* m_summary;
};

} // namespace Velmora
