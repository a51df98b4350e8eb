/*
 * Draws a page's status as a pill holding a mark widget and the title. setStatus swaps the mark
 * widget in place, changes the title's role, and refreshes the tooltip and font. paintEvent picks
 * the pill's fill and border from the stored status.
 */
#include "pages/workspace/page_chip.h"

#include "models/build_run_view.h"
#include "pages/workspace/progress_widgets.h"
#include "themes/studio_palette.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/indicators.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace Velmora {

using namespace Layouting;

namespace {

constexpr int kMarkSize = 12;

QWidget* markFor(PageStatus status)
{
    // generating gets a spinner; planned breaks out of the switch to the pending mark below.
    switch (status) {
    case PageStatus::generating: {
        auto* spinner = new Spinner(kMarkSize);
        return spinner;
    }
    case PageStatus::generated:
        return new RunMark(RunMark::Kind::written, kMarkSize);
    case PageStatus::failed:
        return new RunMark(RunMark::Kind::crossed, kMarkSize);
    case PageStatus::planned:
        break;
    }
    return new RunMark(RunMark::Kind::pending, kMarkSize);
}

} // namespace

PageChip::PageChip(const QString& title, PageStatus status, QWidget* parent)
    : QWidget(parent)
    , m_title(makeLabel(
          title, status == PageStatus::generating ? QStringLiteral("accent") : QStringLiteral("soft")))
    , m_status(status)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(title);
    m_mark = markFor(status);
    Row { m_mark, m_title }.spacing(6).margins(9, 0, 11, 0).attachTo(this);
    showStatus();
}

void PageChip::setStatus(PageStatus status)
{
    // An unchanged status returns early, so the mark is not rebuilt.
    if (status == m_status)
        return;
    m_status = status;
    // Only the mark changes hands; the chip keeps its place in the flow.
    auto* row = static_cast<QBoxLayout*>(layout());
    QWidget* mark = markFor(status);
    // Replaced before the delete, so the layout never holds a deleted widget.
    row->replaceWidget(m_mark, mark);
    delete m_mark;
    m_mark = mark;
    // Uses the same role rule as the constructor: "accent" while generating, else "soft".
    setStyleProperty(m_title, "role",
        status == PageStatus::generating ? QStringLiteral("accent") : QStringLiteral("soft"));
    showStatus();
    update();
}

void PageChip::showStatus()
{
    setToolTip(pageChipTooltip(m_status));
    setAccessibleDescription(toolTip());
    QFont small = m_title->font();
    small.setPixelSize(12);
    // Fixed 12 px text, heavier while the page is being written.
    small.setWeight(m_status == PageStatus::generating ? QFont::DemiBold : QFont::Medium);
    m_title->setFont(small);
}

QString PageChip::title() const
{
    return m_title->text();
}

void PageChip::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette.raised;
    QColor border = palette.border;
    // Planned and generated pages keep the raised fill and plain border.
    if (m_status == PageStatus::generating) {
        fill = palette.accentSoft;
        border = palette.accentBorder;
    } else if (m_status == PageStatus::failed) {
        fill = palette.errorSoft;
        border = withAlpha(palette.error, 0.45);
    }
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // Half the height gives fully round ends: with kHeight 26 the radius is 13. The half-pixel
    // inset keeps the 1 px border crisp.
    const qreal radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace Velmora
