/*
 * A hand-painted status-bar button showing the terminal icon and its text. It sits on the brand
 * gradient while the workspace view is the terminal, and on a raised fill when hovered or pressed.
 * A click only asks the workspace to toggle; the view state's changed signal then refreshes the
 * tooltip and repaints, so the highlight follows the workspace state rather than the click.
 */
#include "pages/workspace/terminal/terminal_toggle.h"

#include "controllers/workspace_controller.h"
#include "themes/studio_icons.h"
#include "themes/studio_palette.h"
#include "widgets/studio/text_fit.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace Velmora {

namespace {
constexpr int kIconSize = 14;
constexpr int kPadding = 8;
constexpr int kGap = 6;
} // namespace

TerminalToggle::TerminalToggle(WorkspaceController& workspace, QWidget* parent)
    : QAbstractButton(parent)
    , m_workspace(&workspace)
{
    setText(QStringLiteral("Terminal"));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(24);
    // Guarded, since m_workspace is a QPointer and may already be gone.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_workspace)
            m_workspace->toggleTerminal();
    });
    connect(&workspace.viewState(), &ViewState::changed, this, &TerminalToggle::refresh);
    // The palette only affects painting, so a palette change just repaints.
    connect(&PaletteNotifier::instance(), &PaletteNotifier::changed, this, qOverload<>(&QWidget::update));
    refresh();
}

bool TerminalToggle::isHighlighted() const
{
    return m_workspace && m_workspace->view() == WorkspaceView::terminal;
}

void TerminalToggle::refresh()
{
    setToolTip(isHighlighted() ? QStringLiteral("Hide the terminal") : QStringLiteral("Show the terminal"));
    update();
}

QSize TerminalToggle::sizeHint() const
{
    // Padding, icon, gap, text width and padding: 8 + 14 + 6 + 8 = 36 pixels plus the text width,
    // always 24 high.
    return { kPadding + kIconSize + kGap + TextFit::width(font(), text()) + kPadding, 24 };
}

void TerminalToggle::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TerminalToggle::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TerminalToggle::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    QColor foreground = palette.textSoft;
    // The highlight takes precedence over hover and press, so a shown terminal keeps the gradient
    // under the cursor.
    if (isHighlighted()) {
        QLinearGradient gradient(rect().topLeft(), rect().topRight());
        gradient.setStops(palette.brandStops());
        painter.fillPath(shape, gradient);
        foreground = Qt::white;
    } else if (m_hovered || isDown()) {
        painter.fillPath(shape, palette.raised);
        foreground = palette.text;
    }
    // Centres the icon vertically: at the fixed 24-pixel height, (24 − 14) / 2 = 5.
    const int iconTop = (height() - kIconSize) / 2;
    painter.drawPixmap(QRect(kPadding, iconTop, kIconSize, kIconSize),
        StudioIcons::pixmap(QStringLiteral("terminal"), foreground, kIconSize, devicePixelRatioF()));
    painter.setPen(foreground);
    // The text box starts after the icon and gap, and ends one padding width before the right
    // edge.
    painter.drawText(
        QRect(kPadding + kIconSize + kGap, 0, width() - kPadding * 2 - kIconSize - kGap, height()),
        Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace Velmora
