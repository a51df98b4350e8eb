/*
 * Shows one file of a pending edit for review. showEdit takes the edit, the shared diff cache and
 * the selected index. It fills the path bar, the "File n of m" label and both buttons, then shows
 * the diff view when the cache has this path's diff and the "Comparing…" screen when it does not.
 * The pane changes no edit itself: it remembers the shown path, accepted flag and diff, and
 * reports toggles, hunk choices and "Next file" as signals. The new state appears once showEdit is
 * called again.
 */
#include "pages/workspace/review_diff_pane.h"

#include "pages/projects/project_widgets.h"
#include "pages/workspace/diff_view.h"
#include "pages/workspace/review_diffs.h"
#include "pages/workspace/review_parts.h"
#include "themes/app_theme.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/indicators.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>

namespace Velmora {

using namespace Layouting;

namespace {

/// A bar above or below the diff, on the panel colour with a divider towards the diff.
class PaneBar : public QWidget {
public:
    // True draws the divider on the bar's bottom row, for the bar above the diff; false draws it
    // on the top row.
    explicit PaneBar(bool dividerBelow)
        : m_dividerBelow(dividerBelow)
    { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const StudioPalette& palette = StudioPalette::current();
        QPainter painter(this);
        painter.fillRect(rect(), palette.panel);
        // A one-pixel line on the divider colour over the panel fill.
        painter.fillRect(QRect(0, m_dividerBelow ? height() - 1 : 0, width(), 1), palette.divider);
    }

private:
    bool m_dividerBelow;
};

} // namespace

ReviewDiffPane::ReviewDiffPane(QWidget* parent)
    : QWidget(parent)
    , m_content(new QWidget)
    , m_path(new ElidedLabel(QString(), QStringLiteral("soft")))
    , m_stack(new QStackedLayout)
    , m_view(new DiffView)
    , m_comparing(new QWidget)
    , m_position(makeLabel(QString(), QStringLiteral("muted")))
    , m_toggle(makeButton(QString()))
    , m_next(makeButton(QStringLiteral("Next file")))
{
    setObjectName(QStringLiteral("reviewDiffPane"));
    m_path->setObjectName(QStringLiteral("reviewPath"));
    m_path->setFont(AppTheme::monospaceFont(12));
    m_position->setObjectName(QStringLiteral("reviewPosition"));
    m_position->setFont(ReviewParts::uiFont(12, QFont::Medium));
    m_toggle->setObjectName(QStringLiteral("reviewToggleFile"));
    m_next->setObjectName(QStringLiteral("reviewNextFile"));
    m_comparing->setObjectName(QStringLiteral("reviewComparing"));
    m_comparing->setProperty("role", QStringLiteral("screen"));
    m_comparing->setAttribute(Qt::WA_StyledBackground);

    auto* comparingText = makeLabel(QStringLiteral("Comparing…"), QStringLiteral("muted"));
    Column {
        Stretch {},
        Row { Stretch {}, new Spinner(16), comparingText, Stretch {} }.spacing(8),
        Stretch {},
    }
        .attachTo(m_comparing);
    // The stack holds the diff view first and the comparing screen second; showEdit switches
    // between them.
    m_stack->addWidget(m_view);
    m_stack->addWidget(m_comparing);

    auto* top = new PaneBar(true);
    Row { stretched(m_path) }.margins(16, 10, 16, 10).attachTo(top);
    auto* bottom = new PaneBar(false);
    Row { m_position, Stretch {}, m_toggle, m_next }.spacing(8).margins(16, 9, 16, 9).attachTo(bottom);
    Column { top, stretched(Column { m_stack }.emerge()), bottom }.attachTo(m_content);
    Column { m_content }.attachTo(this);

    // Emits the opposite of the shown file's accepted state. The button text changes only after
    // the next showEdit.
    connect(m_toggle, &QPushButton::clicked, this,
        [this] { Q_EMIT fileAccepted(m_shownPath, !m_shownAccepted); });
    connect(m_next, &QPushButton::clicked, this, &ReviewDiffPane::nextClicked);
    // Hunk choices are forwarded only while a diff is shown, together with that diff's hunk count.
    connect(m_view, &DiffView::hunkToggled, this, [this](int hunk, bool include) {
        if (m_shownDiff)
            Q_EMIT hunkToggled(m_shownPath, hunk, include, int(m_shownDiff->hunks.size()));
    });
}

bool ReviewDiffPane::isComparing() const
{
    // isVisibleTo(this) asks whether the content is hidden within the pane, so the answer is the
    // same while the pane itself is hidden. With no file selected it is false.
    return m_content->isVisibleTo(this) && m_stack->currentWidget() == m_comparing;
}

void ReviewDiffPane::showEdit(const PendingEdit& edit, const ReviewDiffs& diffs, int selected)
{
    // Any index outside the changes, including every index of an edit with no changes, hides the
    // content and forgets what was shown.
    if (selected < 0 || selected >= edit.changes.size()) {
        m_content->hide();
        m_shownPath.clear();
        m_shownDiff.reset();
        return;
    }
    m_content->show();
    const FileChange& change = edit.changes[selected];
    m_shownPath = change.path;
    m_shownAccepted = change.accepted;
    m_path->setText(change.path);
    m_path->setToolTip(change.path);
    m_position->setText(QStringLiteral("File %1 of %2").arg(selected + 1).arg(edit.changes.size()));
    m_toggle->setText(
        change.accepted ? QStringLiteral("Leave this file out") : QStringLiteral("Include this file"));
    // With 3 files and index 2 selected, 3 < 3 is false, so the last file disables "Next file".
    m_next->setEnabled(selected + 1 < edit.changes.size());

    // Null while the comparison runs or when the cache does not track this path; the comparing
    // screen then stays up until a later showEdit.
    const std::shared_ptr<const FileDiff> diff = diffs.diff(change.path);
    if (!diff) {
        m_shownDiff.reset();
        m_stack->setCurrentWidget(m_comparing);
        return;
    }
    // The pointers are compared, so showing the same diff object again does not hand it to the
    // view again; a new object does.
    if (diff != m_shownDiff) {
        m_shownDiff = diff;
        m_view->setDiff(diff->result, diff->hunks);
    }
    // The left-out hunks and the accepted state are applied on every call, because they change
    // without a new diff.
    m_view->setLeftOut(change.leftOut, change.accepted);
    m_stack->setCurrentWidget(m_view);
}

} // namespace Velmora
