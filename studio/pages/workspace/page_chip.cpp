#include "pages/workspace/page_chip.h"

#include "models/build_run_view.h"
#include "pages/workspace/progress_widgets.h"
#include "themes/studio_palette.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/indicators.h"

#include <QLabel>
#include <QPainter>

namespace Velmora {

using namespace Layouting;

namespace {

constexpr int kMarkSize = 12;

QWidget* markFor(PageStatus status)
{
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
    setToolTip(pageChipTooltip(status));
    setAccessibleName(title);
    setAccessibleDescription(toolTip());
    QFont small = m_title->font();
    small.setPixelSize(12);
    small.setWeight(status == PageStatus::generating ? QFont::DemiBold : QFont::Medium);
    m_title->setFont(small);
    Row { markFor(status), m_title }.spacing(6).margins(9, 0, 11, 0).attachTo(this);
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
    if (m_status == PageStatus::generating) {
        fill = palette.accentSoft;
        border = palette.accentBorder;
    } else if (m_status == PageStatus::failed) {
        fill = palette.errorSoft;
        border = withAlpha(palette.error, 0.45);
    }
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    const qreal radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace Velmora
