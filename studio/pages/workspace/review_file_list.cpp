/*
 * Draws the review's list of proposed files and keeps it in step with the edit under review.
 * ReviewFileList::showEdit first calls rebuild, which makes one ReviewFileRow per change and one
 * plain row per deletion, but only when the list of paths differs from the one shown last. It then
 * hands each row its change, the diff ReviewDiffs holds for that path (null while the file is
 * still being compared) and whether it is the selected index. A row reports a click as
 * fileSelected with its index, and a tick as tickClicked with its path and new state. The list
 * itself decides nothing.
 */
#include "pages/workspace/review_file_list.h"

#include "pages/projects/project_widgets.h"
#include "pages/workspace/review_diffs.h"
#include "pages/workspace/review_parts.h"
#include "themes/app_theme.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"

#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace Velmora {

using namespace Layouting;
using ReviewParts::uiFont;

namespace {

QString baseName(const QString& path)
{
    // The part after the last slash. A path without a slash comes back whole, and
    // "app/pages/Home.qml" gives "Home.qml".
    return path.section(u'/', -1);
}

// The path up to its last slash, so "app/pages/Home.qml" gives "app/pages". A path without a slash
// gives an empty string, which hides the row's folder line.
QString folderOf(const QString& path)
{
    return path.contains(u'/') ? path.section(u'/', 0, -2) : QString();
}

// Added 12 and removed 3 give "+12 −3". The minus is the typographic minus sign, not a hyphen, to
// match the header's totals.
QString countsText(const DiffSummary& summary)
{
    return QStringLiteral("+%1 ").arg(summary.added) + QChar(0x2212) + QString::number(summary.removed);
}

/// A file the edit deletes.
QWidget* deletedRow(const QString& path)
{
    // A plain widget with no tick, no counts and no signals, so a deleted file can be neither
    // selected nor left out from this list. Its object name and tooltip carry the full path; the
    // label shows only the base name.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("reviewDeleted:") + path);
    auto* name = new ElidedLabel(baseName(path) + QStringLiteral(" (deleted)"), QStringLiteral("soft"));
    name->setObjectName(QStringLiteral("deletedName"));
    name->setFont(uiFont(13, QFont::Medium));
    name->setToolTip(path);
    Row { new IconMark(QStringLiteral("close"), "error", 16), stretched(name) }
        .spacing(8)
        .margins(12, 7, 10, 7)
        .attachTo(row);
    return row;
}

} // namespace

// --- TickBox ---

TickBox::TickBox(QWidget* parent)
    : QCheckBox(parent)
{
    // Three states let a partly taken file show as partial. nextCheckState keeps a user's click
    // from cycling into that state.
    setTristate(true);
    setCursor(Qt::PointingHandCursor);
    restyle();
    // The accent colour is written into the style sheet's text, so the sheet has to be rebuilt
    // whenever the palette changes.
    connect(&PaletteNotifier::instance(), &PaletteNotifier::changed, this, &TickBox::restyle);
}

void TickBox::nextCheckState()
{
    // Replaces QCheckBox's own tristate cycle, which steps Unchecked, then PartiallyChecked, then
    // Checked.
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void TickBox::paintEvent(QPaintEvent* event)
{
    QCheckBox::paintEvent(event);
    // The style sheet only fills the indeterminate indicator with the accent colour. The dash on
    // top of it is drawn here.
    if (checkState() != Qt::PartiallyChecked)
        return;
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRectF box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(StudioPalette::current().onAccent, 2, Qt::SolidLine, Qt::RoundCap));
    const QPointF centre = box.center();
    painter.drawLine(QPointF(centre.x() - 3.5, centre.y()), QPointF(centre.x() + 3.5, centre.y()));
}

void TickBox::restyle()
{
    setStyleSheet(AppTheme::substituteColors(
        QStringLiteral("QCheckBox::indicator:indeterminate { background: $accent; border-color: $accent; }"),
        StudioPalette::current()));
}

// --- ReviewFileRow ---

ReviewFileRow::ReviewFileRow(const QString& path, QWidget* parent)
    : QWidget(parent)
    , m_path(path)
    , m_tick(new TickBox)
    , m_name(new ElidedLabel(QString(), QStringLiteral("strong")))
    , m_folder(new ElidedLabel(folderOf(path), QStringLiteral("muted")))
    , m_counts(new QLabel)
    , m_stale(
          ReviewParts::tintedLabel(QStringLiteral("Changed after the AI read it"), QStringLiteral("warning")))
{
    setObjectName(QStringLiteral("reviewFile:") + path);
    setCursor(Qt::PointingHandCursor);
    setToolTip(path);
    m_tick->setObjectName(QStringLiteral("fileTick"));
    m_name->setObjectName(QStringLiteral("fileName"));
    m_name->setFont(uiFont(13, QFont::Medium));
    m_folder->setObjectName(QStringLiteral("fileFolder"));
    m_folder->setFont(uiFont(11));
    // A file at the top level has no folder, so the folder line is hidden rather than leaving an
    // empty gap.
    m_folder->setVisible(!m_folder->text().isEmpty());
    m_counts->setObjectName(QStringLiteral("fileCounts"));
    m_counts->setFont(AppTheme::monospaceFont(12));
    m_stale->setObjectName(QStringLiteral("fileStale"));
    m_stale->setFont(uiFont(11, QFont::Medium));

    // The tick is aligned to the top so it stays beside the name when the folder and the stale
    // warning add lines below.
    Row {
        aligned(m_tick, Qt::AlignTop),
        stretched(Column {
            Row { stretched(m_name), m_counts }.spacing(8),
            m_folder,
            m_stale,
        }
                      .spacing(2)
                      .emerge()),
    }
        .spacing(8)
        .margins(10, 7, 10, 7)
        .attachTo(this);

    // clicked fires only on a user's click, after nextCheckState has moved the state, so
    // `accepted` is true exactly when the box became Checked. Setting the state in showChange does
    // not emit it.
    connect(m_tick, &QCheckBox::clicked, this,
        [this] { Q_EMIT tickClicked(m_tick->checkState() == Qt::Checked); });
}

void ReviewFileRow::showChange(const FileChange& change, const FileDiff* diff, bool selected)
{
    const ChangeTick tick = change.tick();
    // Only this call can put the box in PartiallyChecked, since a click never does. A partial box
    // therefore always mirrors a partly taken change.
    m_tick->setCheckState(tick == ChangeTick::all ? Qt::Checked
            : tick == ChangeTick::partial         ? Qt::PartiallyChecked
                                                  : Qt::Unchecked);
    // A change whose `before` text is empty is labelled as new.
    m_name->setText(baseName(change.path) + (change.before.isEmpty() ? QStringLiteral(" (new)") : QString()));
    // Until the file is compared its counts are not known; a dim ellipsis holds their place.
    m_counts->setText(diff ? countsText(diff->summary) : QStringLiteral("…"));
    // The faint role is cleared again once the diff is there, so a row that is updated in place
    // does not keep the dim look.
    setStyleProperty(m_counts, "role", diff ? QString() : QStringLiteral("faint"));
    m_stale->setVisible(change.stale);
    // Repaints only when the selection changes; the labels repaint on their own when their text
    // changes.
    if (m_selected != selected) {
        m_selected = selected;
        update();
    }
}

void ReviewFileRow::paintEvent(QPaintEvent*)
{
    // Nothing is painted while the row is neither selected nor hovered, so the list's panel shows
    // through. When both apply, the selected colour wins.
    if (!m_selected && !m_hovered)
        return;
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_selected ? palette.selected : palette.raised);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

void ReviewFileRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A click counts only if the button is released inside the row, so pressing and then dragging
    // out cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}

void ReviewFileRow::enterEvent(QEnterEvent* event)
{
    // Hover is tracked by hand because the rounded background is painted by hand.
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ReviewFileRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// --- ReviewFileList ---

ReviewFileList::ReviewFileList(QWidget* parent)
    : QWidget(parent)
    , m_list(new QVBoxLayout)
{
    setObjectName(QStringLiteral("reviewFiles"));
    setFixedWidth(kWidth);
    // No margins here: the enclosing column supplies them, and the list adds only 2 between rows.
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(2);

    auto* note
        = makeLabel(QStringLiteral("Untick a file to leave it out. Accepted files are saved, the running "
                                   "app hot reloads, and a check runs straight after."),
            QStringLiteral("muted"));
    note->setObjectName(QStringLiteral("reviewFilesNote"));
    note->setWordWrap(true);
    note->setFont(uiFont(12));
    auto* card = new StudioCard;
    card->setPadding(12);
    card->setRadius(10);
    Column { note }.attachTo(card);

    auto* content = Column {
        Row { new SectionLabel(QStringLiteral("Files")) }.margins(10, 0, 0, 0),
        Space { 8 },
        m_list,
        Space { 14 },
        card,
        Stretch {},
    }
                        .margins(10, 16, 12, 16)
                        .emerge();
    auto* scroll = makeVerticalScroll(content);
    Column { scroll }.margins(0, 0, 1, 0).attachTo(this);
}

void ReviewFileList::showEdit(const PendingEdit& edit, const ReviewDiffs& diffs, int selected)
{
    // After rebuild, m_rows holds exactly one row per change in the same order, so index i below
    // matches edit.changes[i].
    rebuild(edit);
    for (qsizetype i = 0; i < edit.changes.size(); ++i) {
        const FileChange& change = edit.changes[i];
        // Null while the file is still being compared; the row then shows its placeholder. A
        // `selected` of -1 marks no row.
        const auto diff = diffs.diff(change.path);
        m_rows[i]->showChange(change, diff.get(), i == selected);
    }
}

void ReviewFileList::rebuild(const PendingEdit& edit)
{
    // The key is the change paths, a blank entry, then the deletion paths. The blank keeps a path
    // that moves between changes and deletions from giving the same list: changes [a, b] with
    // deletion c give [a, b, "", c], while changes [a, b, c] give [a, b, c, ""].
    QStringList files;
    for (const FileChange& change : edit.changes)
        files.append(change.path);
    files.append(QString());
    files.append(edit.deletions);
    // Same files in the same order: the existing rows and their hover state are kept, and showEdit
    // only updates them.
    if (files == m_shownFiles)
        return;
    m_shownFiles = files;
    // m_rows is emptied first, so it never holds a row that the loop below deletes.
    m_rows.clear();
    while (QLayoutItem* item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < edit.changes.size(); ++i) {
        auto* row = new ReviewFileRow(edit.changes[i].path);
        const QString path = edit.changes[i].path;
        // The index and the path are captured by value. That holds because the rows are made again
        // whenever the list of paths changes.
        connect(row, &ReviewFileRow::clicked, this, [this, i] { Q_EMIT fileSelected(int(i)); });
        connect(row, &ReviewFileRow::tickClicked, this,
            [this, path](bool accepted) { Q_EMIT tickClicked(path, accepted); });
        m_rows.append(row);
        m_list->addWidget(row);
    }
    for (const QString& path : edit.deletions)
        m_list->addWidget(deletedRow(path));
}

void ReviewFileList::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.fillRect(rect(), palette.panel);
    // A 1-wide divider down the right edge. The scroll area's right margin of 1 leaves that column
    // uncovered.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), palette.divider);
}

} // namespace Velmora
