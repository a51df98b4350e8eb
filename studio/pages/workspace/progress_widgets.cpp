/*
 * Paints three progress indicators by hand. ProgressBadge and RunProgressBar repaint on a 16 ms
 * timer that runs only while the widget is visible, not in a still state, and motion is not
 * reduced. Both react to StudioMotion::changed by checking those conditions again. Each frame only
 * asks for a repaint; the paint code reads the animation phase from a clock started at
 * construction, so the motion keeps its pace even when frames arrive late. RunProgressBar also
 * slides between values with a QVariantAnimation that moves m_shown towards m_target. RunMark
 * draws one fixed kind of state mark, scaled to its square size.
 */
#include "pages/workspace/progress_widgets.h"

#include "themes/studio_icons.h"
#include "themes/studio_motion.h"
#include "themes/studio_palette.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace Velmora {

namespace {

constexpr int kFrameMs = 16;
constexpr double kSweepTurnMs = 1100;
constexpr double kPulseMs = 2200;
constexpr double kRunnerMs = 1500;
constexpr int kSlideMs = 500;

/// What reads well on a filled green or red disc.
QColor onFilled(const StudioPalette& palette)
{
    // Dark palettes use their background colour and light palettes use white.
    return palette.isDark() ? palette.bg : QColor(Qt::white);
}

} // namespace

// --- ProgressBadge ---

ProgressBadge::ProgressBadge(QWidget* parent)
    : QWidget(parent)
    , m_frames(new QTimer(this))
{
    setFixedSize(kSize, kSize);
    m_frames->setInterval(kFrameMs);
    // qOverload<> picks the update() overload that takes no arguments, so it fits the timeout
    // signal.
    connect(m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&StudioMotion::instance(), &StudioMotion::changed, this, &ProgressBadge::updateMotion);
    // The clock is never restarted; every phase is the time since construction modulo its period.
    m_clock.start();
}

void ProgressBadge::setIcon(const QString& icon)
{
    // An unchanged icon skips the repaint.
    if (m_icon == icon)
        return;
    m_icon = icon;
    update();
}

void ProgressBadge::setFailed(bool failed)
{
    if (m_failed == failed)
        return;
    m_failed = failed;
    setAccessibleDescription(failed ? QStringLiteral("Stopped") : QStringLiteral("Working"));
    // A failed badge stops its frames, because the failed look is still.
    updateMotion();
    update();
}

bool ProgressBadge::animating() const
{
    return m_frames->isActive();
}

void ProgressBadge::updateMotion()
{
    // isVisible() is false during construction, so the frames first start from showEvent.
    if (isVisible() && !m_failed && !StudioMotion::reduced())
        m_frames->start();
    else
        m_frames->stop();
    update();
}

void ProgressBadge::showEvent(QShowEvent* event)
{
    updateMotion();
    QWidget::showEvent(event);
}

void ProgressBadge::hideEvent(QHideEvent* event)
{
    // A hidden badge stops repainting; showEvent starts it again through updateMotion.
    m_frames->stop();
    QWidget::hideEvent(event);
}

void ProgressBadge::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const auto circle = [&](qreal radius) {
        return QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    };
    // With kSize 96 the outer ring has a radius of 44.
    const qreal outer = kSize / 2.0 - 4;

    // Failed: a faint red ring, a red-stroked disc of radius 33 filled with errorSoft, and a 34 px
    // exclamation mark, with no animation.
    if (m_failed) {
        painter.setPen(QPen(withAlpha(palette.error, 0.16), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle(outer));
        painter.setPen(QPen(palette.error, 2.5));
        painter.setBrush(palette.errorSoft);
        painter.drawEllipse(circle(33));
        const int iconSize = 34;
        painter.drawPixmap(QPointF(centre.x() - iconSize / 2.0, centre.y() - iconSize / 2.0),
            StudioIcons::pixmap(QStringLiteral("exclamation"), palette.error, iconSize, devicePixelRatioF()));
        return;
    }

    const bool moving = m_frames->isActive();
    const double elapsed = double(m_clock.elapsed());
    // 0 to 1 and back, gently.
    const double pulse
        = moving ? (1 - std::cos(2 * std::numbers::pi * std::fmod(elapsed, kPulseMs) / kPulseMs)) / 2 : 0.5;

    // The track, then the sweep running clockwise with its tail fading out.
    painter.setBrush(Qt::NoBrush);
    // The track is fainter while the sweep runs over it.
    painter.setPen(QPen(withAlpha(palette.accent, moving ? 0.16 : 0.32), 3));
    painter.drawEllipse(circle(outer));
    if (moving) {
        // Qt counts angles counter-clockwise from three o'clock, so a negative angle moves the
        // head clockwise. At 275 ms the head is at −90°, at six o'clock.
        const double head = -std::fmod(elapsed, kSweepTurnMs) / kSweepTurnMs * 360.0;
        // The gradient goes counter-clockwise from the head, from the full accent to transparent
        // at 75% (270°). The arc below spans the same 270°, so the colour fades behind the moving
        // head.
        QConicalGradient sweep(centre, head);
        sweep.setColorAt(0.0, palette.accent);
        sweep.setColorAt(0.75, withAlpha(palette.accent, 0.0));
        sweep.setColorAt(1.0, withAlpha(palette.accent, 0.0));
        painter.setPen(QPen(QBrush(sweep), 3.5, Qt::SolidLine, Qt::RoundCap));
        // drawArc takes sixteenths of a degree. int() cuts off the fraction.
        painter.drawArc(circle(outer), int(head * 16), 270 * 16);
    }

    // The disc breathes: a soft halo swells and fades while the disc grows a little.
    const qreal disc = 29 + 2.5 * pulse;
    painter.setPen(Qt::NoPen);
    // The halo's alpha falls from 0.14 at pulse 0 to 0.04 at pulse 1, while its radius grows from
    // 33 to 38.5.
    painter.setBrush(withAlpha(palette.accent, 0.10 * (1 - pulse) + 0.04));
    painter.drawEllipse(circle(disc + 4 + 3 * pulse));
    painter.setBrush(palette.accentSoft);
    painter.setPen(QPen(withAlpha(palette.accent, 0.35 + 0.25 * pulse), 1.2));
    painter.drawEllipse(circle(disc));

    // The icon is centred on the disc, and the device pixel ratio is passed with its pixmap
    // request.
    const int iconSize = 30;
    painter.drawPixmap(QPointF(centre.x() - iconSize / 2.0, centre.y() - iconSize / 2.0),
        StudioIcons::pixmap(m_icon, palette.accentText, iconSize, devicePixelRatioF()));
}

// --- RunProgressBar ---

RunProgressBar::RunProgressBar(QWidget* parent)
    : QWidget(parent)
    , m_slide(new QVariantAnimation(this))
    , m_frames(new QTimer(this))
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    // The slide only moves m_shown; m_target already holds the value asked for.
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toDouble();
        update();
    });
    m_frames->setInterval(kFrameMs);
    connect(m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&StudioMotion::instance(), &StudioMotion::changed, this, &RunProgressBar::updateMotion);
    m_clock.start();
}

void RunProgressBar::setValue(double value)
{
    // Out-of-range values are clamped, so 1.3 shows as a full bar.
    value = std::clamp(value, 0.0, 1.0);
    // A repeated value is ignored only once a value exists, so after reset even 0 is taken.
    if (m_hasValue && value == m_target)
        return;
    // A slide needs an earlier value, a visible bar and motion that is not reduced; otherwise the
    // value jumps.
    const bool animate = m_hasValue && isVisible() && !StudioMotion::reduced();
    m_target = value;
    m_hasValue = true;
    // A running slide is stopped, and the next one starts from m_shown, where the bar is drawn
    // now. An interrupted slide therefore carries on without a jump.
    m_slide->stop();
    if (animate) {
        m_slide->setStartValue(m_shown);
        m_slide->setEndValue(value);
        m_slide->start();
    } else {
        m_shown = value;
        update();
    }
}

void RunProgressBar::setDeterminate(bool determinate)
{
    if (m_determinate == determinate)
        return;
    m_determinate = determinate;
    // Only the indeterminate bar runs frames, so switching mode starts or stops them.
    updateMotion();
}

void RunProgressBar::setFailed(bool failed)
{
    if (m_failed == failed)
        return;
    m_failed = failed;
    // Failing only recolours the fill.
    update();
}

void RunProgressBar::reset()
{
    m_slide->stop();
    // With no value known, the next setValue jumps instead of sliding.
    m_hasValue = false;
    m_shown = 0;
    m_target = 0;
    update();
}

bool RunProgressBar::animating() const
{
    // Either the runner's frames or a value slide counts as motion.
    return m_frames->isActive() || m_slide->state() == QAbstractAnimation::Running;
}

void RunProgressBar::updateMotion()
{
    const bool reduced = StudioMotion::reduced();
    if (isVisible() && !m_determinate && !reduced)
        m_frames->start();
    else
        m_frames->stop();
    // When motion becomes reduced in the middle of a slide, the bar jumps to its target.
    if (reduced && m_slide->state() == QAbstractAnimation::Running) {
        m_slide->stop();
        m_shown = m_target;
    }
    update();
}

void RunProgressBar::showEvent(QShowEvent* event)
{
    updateMotion();
    QWidget::showEvent(event);
}

void RunProgressBar::hideEvent(QHideEvent* event)
{
    m_frames->stop();
    QWidget::hideEvent(event);
}

void RunProgressBar::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect());
    const qreal radius = track.height() / 2;
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, radius, radius);
    painter.fillPath(trackPath, palette.border);
    // Clipping to the rounded track keeps the runner and the fill inside its round ends.
    painter.setClipPath(trackPath);
    painter.setPen(Qt::NoPen);

    const QColor fill = m_failed ? palette.error : palette.accent;
    if (m_determinate) {
        // The fill is never narrower than the bar is high, so a small value still shows a round
        // dot. On a 200 × 8 bar, 0.02 gives 4 px, which is raised to 8.
        const qreal width = std::max(track.height(), m_shown * track.width());
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(track.left(), track.top(), width, track.height()), radius, radius);
        return;
    }
    // An indeterminate bar without frames, because it is hidden or motion is reduced.
    if (!m_frames->isActive()) {
        // Standing still: the whole track tinted, so the bar says "working" without moving.
        painter.setBrush(withAlpha(fill, 0.45));
        painter.drawRoundedRect(track, radius, radius);
        return;
    }
    // The phase runs from 0 to 1 every 1.5 s, and InOutSine slows the runner at both ends.
    const double phase = std::fmod(double(m_clock.elapsed()), kRunnerMs) / kRunnerMs;
    const double eased = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(phase);
    const qreal segment = track.width() * 0.32;
    // The segment takes 32% of the width and starts fully off the left edge. On a 200 px bar it is
    // 64 px wide and x moves from −64 to 200.
    const qreal x = track.left() - segment + (track.width() + segment) * eased;
    // Clear at the left end and solid from 35%, so the runner fades behind as it moves right.
    QLinearGradient runner(x, 0, x + segment, 0);
    runner.setColorAt(0, withAlpha(fill, 0.0));
    runner.setColorAt(0.35, fill);
    runner.setColorAt(1, fill);
    painter.setBrush(runner);
    painter.drawRoundedRect(QRectF(x, track.top(), segment, track.height()), radius, radius);
}

// --- RunMark ---

RunMark::RunMark(Kind kind, int size, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
{
    // A RunMark is always square, and all its geometry scales with that side.
    setFixedSize(size, size);
}

void RunMark::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = width();
    const QPointF c(s / 2, s / 2);
    // A stroke of a thirteenth of the side, but never under 1.4. At the default size of 22 it is
    // about 1.69.
    const qreal line = std::max(1.4, s / 13);
    // The ring is inset by the stroke width, so the stroke is not cut at the widget edge.
    const QRectF ring = QRectF(rect()).adjusted(line, line, -line, -line);
    const qreal r = ring.width() / 2;
    painter.setBrush(Qt::NoBrush);

    switch (m_kind) {
    case Kind::waiting:
        painter.setPen(QPen(palette.borderStrong, line));
        painter.drawEllipse(ring);
        break;
    case Kind::notStarted: {
        painter.setPen(QPen(palette.faint, line, Qt::SolidLine, Qt::RoundCap));
        painter.drawEllipse(ring);
        // d = r·√2/2 puts both ends of the slash on the ring at 45°, from lower left to upper
        // right.
        const qreal d = r * std::numbers::sqrt2 / 2;
        painter.drawLine(QPointF(c.x() - d, c.y() + d), QPointF(c.x() + d, c.y() - d));
        break;
    }
    case Kind::done:
    case Kind::failed: {
        const bool done = m_kind == Kind::done;
        painter.setPen(Qt::NoPen);
        painter.setBrush(done ? palette.success : palette.error);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        // The symbol is stroked a quarter thicker than the line, in a colour that reads on the
        // filled disc.
        painter.setPen(QPen(onFilled(palette), line * 1.25, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        if (done) {
            QPainterPath check;
            check.moveTo(s * 0.30, s * 0.52);
            check.lineTo(s * 0.44, s * 0.66);
            check.lineTo(s * 0.71, s * 0.37);
            painter.drawPath(check);
        } else {
            // The exclamation is a bar from 28% to 56% of the height and a point at 72%; the round
            // cap makes the point a visible dot.
            painter.drawLine(QPointF(c.x(), s * 0.28), QPointF(c.x(), s * 0.56));
            painter.drawPoint(QPointF(c.x(), s * 0.72));
        }
        break;
    }
    case Kind::pending:
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.muted);
        // Three dots at 22%, 50% and 78% of the width, each with a radius of 9% of the side.
        for (const qreal x : { 0.22, 0.5, 0.78 })
            painter.drawEllipse(QPointF(s * x, c.y()), s * 0.09, s * 0.09);
        break;
    case Kind::written: {
        painter.setPen(QPen(palette.success, line * 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath check;
        // The written check has no disc and spans more of the square than the done check.
        check.moveTo(s * 0.18, s * 0.53);
        check.lineTo(s * 0.40, s * 0.74);
        check.lineTo(s * 0.82, s * 0.28);
        painter.drawPath(check);
        break;
    }
    case Kind::crossed:
        painter.setPen(QPen(palette.error, line * 1.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(s * 0.25, s * 0.25), QPointF(s * 0.75, s * 0.75));
        painter.drawLine(QPointF(s * 0.75, s * 0.25), QPointF(s * 0.25, s * 0.75));
        break;
    }
}

} // namespace Velmora
