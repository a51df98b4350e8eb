/*
 * Paints one line of text in a palette colour, elided to the widget's current width at paint time,
 * and can act as a link. Each setter stores its state and calls updateGeometry and update, so the
 * layout rereads sizeHint and the next paintEvent uses the new text, font or colour. A left
 * release inside the widget emits clicked and then runs the stored action.
 */
#include "widgets/terminal/status_text.h"

#include "widgets/studio/text_fit.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>

namespace Velmora {

StatusText::StatusText(const QString& text, ColorRef color, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(std::move(color))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void StatusText::setText(const QString& text)
{
    // Setting the same text again returns early, so a repeated status costs no relayout or
    // repaint.
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void StatusText::setColor(ColorRef color)
{
    m_color = std::move(color);
    update();
}

void StatusText::setUnderline(bool underline)
{
    QFont f = font();
    f.setUnderline(underline);
    setFont(f);
    updateGeometry();
    update();
}

void StatusText::setMonospace(bool monospace)
{
    QFont f = font();
    const bool underline = f.underline();
    if (monospace) {
        f.setFamilies({ QStringLiteral("GeistMono"),
            QFontDatabase::systemFont(QFontDatabase::FixedFont).family(), QStringLiteral("monospace") });
        f.setStyleHint(QFont::Monospace);
    } else {
        // A default QFont drops the monospaced families and style hint, so the underline read
        // before the branch has to be put back by hand.
        f = QFont(); // the inherited face again
        f.setUnderline(underline);
    }
    setFont(f);
    updateGeometry();
    update();
}

void StatusText::setOnClick(std::function<void()> onClick)
{
    m_onClick = std::move(onClick);
    setCursor(m_onClick ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QString StatusText::shownText() const
{
    return TextFit::elided(font(), m_text, width());
}

QSize StatusText::sizeHint() const
{
    return { TextFit::width(font(), m_text), fontMetrics().height() };
}

QSize StatusText::minimumSizeHint() const
{
    // The minimum is never more than four ellipsis widths, so a long status can shrink to a short
    // elided stub. For example, if "…" measures 8 pixels, the widget can narrow to 32 pixels, or
    // to its full text width if that is smaller.
    return { std::min(sizeHint().width(), TextFit::width(font(), QStringLiteral("…")) * 4),
        fontMetrics().height() };
}

void StatusText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color.resolve(StudioPalette::current().muted));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

void StatusText::mouseReleaseEvent(QMouseEvent* event)
{
    // The release has to land inside the widget, so pressing and then dragging out before
    // releasing cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick) {
        Q_EMIT clicked();
        m_onClick();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace Velmora
