/*
 * Draws a custom title bar on the palette's brand gradient, from which the user moves, maximises,
 * restores, minimises and closes the top-level window. The constructor lays out the logo, the
 * reparented menu bar and a stretch that serves as the drag area. Where drawsWindowButtons is true
 * it adds three tool buttons; otherwise it reserves kSystemButtonsWidth at both ends. event turns
 * activation changes into an opacity fade through setActive. It also moves an event filter onto
 * whichever top-level window holds the bar, so the maximise button's icon and tooltip follow that
 * window's state. The mouse handlers turn a press followed by movement into a system move, and a
 * double-click into toggleMaximised.
 */
#include "widgets/title_bar.h"

#include "themes/studio_icons.h"
#include "themes/studio_palette.h"
#include "widgets/studio/indicators.h"
#include "widgets/studio_menu_bar.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QWindow>

namespace Velmora {

namespace {

// Serves both as the left margin and as the matching right spacing when the bar draws no buttons
// of its own.
constexpr int kSystemButtonsWidth = 78;
constexpr int kWindowButtonWidth = 46;

// Each button is as tall as the bar and takes no focus, so clicking it leaves keyboard focus where
// it was.
QToolButton* windowButton(const QString& icon, const QString& tooltip, const QString& kind)
{
    auto* button = new QToolButton;
    button->setProperty("kind", kind);
    button->setIcon(StudioIcons::iconIn(icon, QColor(Qt::white)));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setFixedSize(kWindowButtonWidth, TitleBar::kHeight);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

bool TitleBar::drawsWindowButtons()
{
#ifdef Q_OS_MACOS
    return false;
#else
    return true;
#endif
}

// m_fade animates the effect's "opacity" property, so m_opacity must be built first; the class
// declares m_opacity before m_fade, which gives that order.
TitleBar::TitleBar(StudioMenuBar* menuBar, QWidget* parent)
    : QWidget(parent)
    , m_menuBar(menuBar)
    , m_opacity(new QGraphicsOpacityEffect(this))
    , m_fade(new QPropertyAnimation(m_opacity, "opacity", this))
{
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(kHeight);
    m_opacity->setOpacity(1.0);
    setGraphicsEffect(m_opacity);
    m_fade->setDuration(150);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(drawsWindowButtons() ? 12 : kSystemButtonsWidth, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new AppLogo(20), 0, Qt::AlignVCenter);
    row->addSpacing(4);
    // Reparenting makes the bar own the menu bar, so the menu bar is deleted together with the
    // bar.
    m_menuBar->setParent(this);
    // The Maximum policy keeps the menu bar at its hint width, which leaves the rest of the row to
    // the stretch used for dragging.
    m_menuBar->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    row->addWidget(m_menuBar, 0, Qt::AlignVCenter);
    row->addStretch(1); // the drag area; the title is painted centred over the whole bar

    if (drawsWindowButtons()) {
        QToolButton* minimise
            = windowButton(QStringLiteral("minimize"), QStringLiteral("Minimise"), QStringLiteral("window"));
        minimise->setObjectName(QStringLiteral("windowMinimise"));
        m_maximise
            = windowButton(QStringLiteral("maximize"), QStringLiteral("Maximise"), QStringLiteral("window"));
        m_maximise->setObjectName(QStringLiteral("windowMaximise"));
        QToolButton* close
            = windowButton(QStringLiteral("close"), QStringLiteral("Close"), QStringLiteral("windowClose"));
        close->setObjectName(QStringLiteral("windowClose"));
        connect(minimise, &QToolButton::clicked, this, [this] { window()->showMinimized(); });
        connect(m_maximise, &QToolButton::clicked, this, &TitleBar::toggleMaximised);
        connect(close, &QToolButton::clicked, this, [this] { window()->close(); });
        row->addWidget(minimise);
        row->addWidget(m_maximise);
        row->addWidget(close);
    } else {
        row->addSpacing(kSystemButtonsWidth);
    }
}

void TitleBar::setActive(bool active)
{
    // A repeated call for the same state returns early, so a running fade is not restarted.
    const qreal target = active ? 1.0 : kInactiveOpacity;
    if (qFuzzyCompare(target, m_targetOpacity))
        return;
    m_targetOpacity = target;
    m_fade->stop();
    // The fade starts from the current opacity rather than from the old target, so it can reverse
    // midway without a jump. For example, losing focus at 0.9 during a fade-in animates from 0.9
    // to 0.75 over 150 ms.
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(target);
    m_fade->start();
}

bool TitleBar::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ActivationChange:
        setActive(window()->isActiveWindow());
        break;
    case QEvent::ParentChange:
    case QEvent::Show:
        // The top-level window can change when the bar is reparented or first shown. The filter
        // then moves from the old window to the new one, and the button is synced to the new
        // window's current state.
        if (window() != m_watchedWindow) {
            if (m_watchedWindow)
                m_watchedWindow->removeEventFilter(this);
            m_watchedWindow = window();
            m_watchedWindow->installEventFilter(this);
            refreshMaximiseButton();
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool TitleBar::eventFilter(QObject* watched, QEvent* event)
{
    // Every window state change ends up here, whether it came from toggleMaximised or from the
    // window system.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        refreshMaximiseButton();
    return QWidget::eventFilter(watched, event);
}

void TitleBar::refreshMaximiseButton()
{
    // When drawsWindowButtons is false, no buttons exist and m_maximise stays null.
    if (!m_maximise)
        return;
    // Full screen counts as maximised, so the button offers Restore there as well.
    const bool maximised = window()->isMaximized() || window()->isFullScreen();
    m_maximise->setIcon(StudioIcons::iconIn(
        maximised ? QStringLiteral("restore") : QStringLiteral("maximize"), QColor(Qt::white)));
    m_maximise->setToolTip(maximised ? QStringLiteral("Restore") : QStringLiteral("Maximise"));
}

void TitleBar::toggleMaximised()
{
    QWidget* top = window();
    // Full screen steps down to maximised rather than to normal size, and a normal window
    // maximises.
    if (top->isFullScreen())
        top->showMaximized();
    else if (top->isMaximized())
        top->showNormal();
    else
        top->showMaximized();
}

void TitleBar::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setStops(palette.brandStops());
    painter.fillRect(rect(), gradient);
    // A hairline at the bottom keeps the bar apart from light screens.
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor(0, 0, 0, 40));

    QFont title = font();
    title.setPixelSize(13);
    title.setWeight(QFont::DemiBold);
    painter.setFont(title);
    painter.setPen(QColor(255, 255, 255, 235));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Velmora"));
}

void TitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Accepting the press keeps it from reaching parent widgets and makes this bar the
        // receiver of the move events that follow.
        m_pressedAt = event->globalPosition().toPoint();
        m_dragging = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TitleBar::mouseMoveEvent(QMouseEvent* event)
{
    // The move starts once the pointer really moves: handing the pointer to the window system
    // on the press would swallow the second click of a double-click.
    if (m_dragging && (event->buttons() & Qt::LeftButton)
        && (event->globalPosition().toPoint() - m_pressedAt).manhattanLength()
            >= QApplication::startDragDistance()) {
        // The drag is cleared before the hand-over, so one press starts at most one system move.
        m_dragging = false;
        // No move starts in full screen or before the native window exists.
        if (window()->windowHandle() && !window()->isFullScreen())
            window()->windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    // A release that comes before the pointer has moved far enough ends the armed drag, so the
    // window does not move.
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Clearing the drag leaves nothing armed after the toggle, so pointer movement that
        // follows does not move the resized window.
        m_dragging = false;
        toggleMaximised();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace Velmora
