/*
 * Fills the review's header from the edit under review. ReviewRules derives the wording and the
 * accept rules from the PendingEdit alone. ReviewHeader::showEdit combines them with the line
 * counts of the diffs ReviewDiffs already holds, the busy flag and the page title. It sets every
 * label and button again on each call, but redraws the icon badge only when the icon name or the
 * palette changes. The two buttons only forward their clicks as discardClicked and acceptClicked.
 */
#include "pages/workspace/review_header.h"

#include "pages/projects/project_widgets.h"
#include "pages/workspace/review_diffs.h"
#include "themes/app_theme.h"
#include "themes/studio_icons.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace Velmora {

using namespace Layouting;

namespace ReviewRules {

QString title(const PendingEdit& edit)
{
    // An edit without an instruction takes the fix title, whatever appWide says.
    if (edit.instruction.isEmpty())
        return QStringLiteral("Review AI fix");
    return edit.appWide ? QStringLiteral("Review app change") : QStringLiteral("Review AI edit");
}

QString subtitle(const PendingEdit& edit, const QString* pageTitle)
{
    // The instruction is quoted as it stands, line breaks included; showEdit flattens them for
    // display.
    if (!edit.instruction.isEmpty())
        return u'"' + edit.instruction + u'"';
    return QStringLiteral("A fix for the build errors on ")
        + (pageTitle ? *pageTitle : QStringLiteral("this page"));
}

QString fileCount(const PendingEdit& edit)
{
    // Deletions count as files too: 2 changes and 1 deletion give " · 3 files · ". Exactly one
    // gives "file", and zero gives "files".
    const qsizetype files = edit.changes.size() + edit.deletions.size();
    return QStringLiteral(" · %1 %2 · ")
        .arg(files)
        .arg(files == 1 ? QStringLiteral("file") : QStringLiteral("files"));
}

int tickedFiles(const PendingEdit& edit)
{
    // A partly taken file counts; only ChangeTick::none is left out.
    return int(std::count_if(edit.changes.cbegin(), edit.changes.cend(),
        [](const FileChange& change) { return change.tick() != ChangeTick::none; }));
}

QString acceptLabel(const PendingEdit& edit)
{
    // all_of is true for an edit with no changes, so an edit that only deletes reads "Accept all &
    // reload". With 3 changes, one whole, one partial and one unticked, the label is "Accept 2 &
    // reload".
    const bool all = std::all_of(edit.changes.cbegin(), edit.changes.cend(),
        [](const FileChange& change) { return change.tick() == ChangeTick::all; });
    if (all)
        return QStringLiteral("Accept all & reload");
    return QStringLiteral("Accept %1 & reload").arg(tickedFiles(edit));
}

bool canAccept(const PendingEdit& edit)
{
    // An edit that only deletes can be accepted with nothing ticked.
    return tickedFiles(edit) > 0 || !edit.deletions.isEmpty();
}

} // namespace ReviewRules

namespace {

QString iconFor(const PendingEdit& edit)
{
    // The icon follows the same three cases as title.
    if (edit.instruction.isEmpty())
        return QStringLiteral("bolt");
    return edit.appWide ? QStringLiteral("sparkle") : QStringLiteral("edit-note");
}

} // namespace

ReviewHeader::ReviewHeader(QWidget* parent)
    : QWidget(parent)
    , m_icon(new QLabel)
    , m_title(makeLabel(QString(), QStringLiteral("heading")))
    , m_count(makeLabel(QString(), QStringLiteral("muted")))
    , m_added(makeLabel(QString(), QStringLiteral("success")))
    , m_removed(makeLabel(QString(), QStringLiteral("error")))
    , m_subtitle(new ElidedLabel(QString(), QStringLiteral("soft")))
    , m_discard(makeButton(QStringLiteral("Discard all")))
    , m_accept(makeButton(QString(), QStringLiteral("filled"), QStringLiteral("check")))
{
    setObjectName(QStringLiteral("reviewHeader"));
    // 34 by 34 matches the badge pixmap that updateIcon draws.
    m_icon->setFixedSize(34, 34);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title->setObjectName(QStringLiteral("reviewTitle"));
    m_count->setObjectName(QStringLiteral("reviewFileCount"));
    m_added->setObjectName(QStringLiteral("reviewAdded"));
    m_removed->setObjectName(QStringLiteral("reviewRemoved"));
    m_subtitle->setObjectName(QStringLiteral("reviewSubtitle"));
    m_discard->setObjectName(QStringLiteral("reviewDiscard"));
    m_accept->setObjectName(QStringLiteral("reviewAccept"));
    QFont count = AppTheme::font();
    count.setPixelSize(15);
    m_count->setFont(count);
    for (QLabel* total : { m_added, m_removed }) {
        QFont mono = AppTheme::monospaceFont(14);
        mono.setWeight(QFont::DemiBold);
        total->setFont(mono);
    }

    Row {
        m_icon,
        stretched(Column {
            Row { m_title, m_count, m_added, Space { 6 }, m_removed, Stretch {} },
            m_subtitle,
        }
                      .spacing(3)
                      .emerge()),
        Space { 16 },
        m_discard,
        m_accept,
    }
        .spacing(10)
        .margins(20, 14, 20, 14)
        .attachTo(this);

    connect(m_discard, &QPushButton::clicked, this, &ReviewHeader::discardClicked);
    connect(m_accept, &QPushButton::clicked, this, &ReviewHeader::acceptClicked);
    // The badge is a pixmap in fixed colours, so it has to be drawn again when the palette
    // changes.
    connect(&PaletteNotifier::instance(), &PaletteNotifier::changed, this, &ReviewHeader::updateIcon);
}

void ReviewHeader::showEdit(
    const PendingEdit& edit, const ReviewDiffs& diffs, bool busy, const QString* pageTitle)
{
    // Only files whose diff is already there are added, so the totals grow over later calls as
    // comparisons end. Deletions add nothing.
    DiffSummary total;
    for (const FileChange& change : edit.changes) {
        if (const auto diff = diffs.diff(change.path)) {
            total.added += diff->summary.added;
            total.removed += diff->summary.removed;
        }
    }
    m_title->setText(ReviewRules::title(edit));
    m_count->setText(ReviewRules::fileCount(edit));
    m_added->setText(QStringLiteral("+%1").arg(total.added));
    m_removed->setText(QChar(0x2212) + QString::number(total.removed));
    const QString subtitle = ReviewRules::subtitle(edit, pageTitle);
    // One line: a revised instruction carries the earlier one and a blank line.
    m_subtitle->setText(QString(subtitle).replace(u'\n', u' '));
    m_subtitle->setToolTip(subtitle);
    m_discard->setEnabled(!busy);
    // A button reads "&" as the mark of a shortcut key: doubled, it shows as itself.
    const QString accept = ReviewRules::acceptLabel(edit);
    m_accept->setText(QString(accept).replace(u'&', QStringLiteral("&&")));
    // The accessible name keeps the single "&", the text a screen reader should read.
    m_accept->setAccessibleName(accept);
    // Busy disables both buttons; accepting also needs a ticked file or a deletion.
    m_accept->setEnabled(!busy && ReviewRules::canAccept(edit));
    // The badge is drawn again only when the icon name differs from the one shown.
    if (m_iconName != iconFor(edit)) {
        m_iconName = iconFor(edit);
        updateIcon();
    }
}

void ReviewHeader::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.fillRect(rect(), palette.bg);
    painter.fillRect(QRect(0, height() - 1, width(), 1), palette.divider);
}

void ReviewHeader::updateIcon()
{
    const StudioPalette& palette = StudioPalette::current();
    const qreal ratio = devicePixelRatioF();
    // The pixmap is made in device pixels and tagged with the ratio, so the 34-unit badge stays
    // sharp: at a ratio of 2 it is 68 by 68 pixels.
    QPixmap badge(QSize(34, 34) * ratio);
    badge.setDevicePixelRatio(ratio);
    badge.fill(Qt::transparent);
    QPainter painter(&badge);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.accentBorder, 1));
    painter.setBrush(palette.accentSoft);
    // The 0.5 offset centres the 1-wide border on whole pixels, and a size of 33 keeps it inside
    // the 34-unit badge.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 33, 33), 9, 9);
    if (!m_iconName.isEmpty())
        painter.drawPixmap(8, 8, StudioIcons::pixmap(m_iconName, palette.accentText, 18, ratio));
    painter.end();
    m_icon->setPixmap(badge);
}

} // namespace Velmora
