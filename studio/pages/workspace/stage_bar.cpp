/*
 * Draws the row of stage pills and the connectors between them, and refreshes them from the
 * workspace controller. StageBar builds one StagePill per Stage value, with a StageConnector
 * between each pair of neighbours. On revision, view or check changes it schedules refresh, which
 * recomputes every pill's label, badge, state and expansion and sets each connector from the state
 * of the stage before it. StagePill paints itself and asks for a new layout only when its size can
 * change; StageConnector animates its fill between empty and full.
 */
#include "pages/workspace/stage_bar.h"

#include "controllers/workspace_controller.h"
#include "core/observable.h"
#include "themes/studio_icons.h"
#include "themes/studio_motion.h"
#include "themes/studio_palette.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace Velmora {

namespace {

// Pill metrics in pixels: a collapsed pill is kPad + kBadge + kPad = 34 wide, the same as its
// height, so it reads as a circle around its badge.
constexpr int kPillHeight = 34;
constexpr int kBadge = 22;
constexpr int kIcon = 16;
constexpr int kPad = 6;
constexpr int kGap = 7;

// The current pill uses a heavier weight, so sizeHint and paintEvent pass the same flag and
// measure with the same font they draw with.
QFont pillFont(const QWidget* widget, bool current)
{
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * 0.95);
    font.setWeight(current ? QFont::DemiBold : QFont::Medium);
    return font;
}

} // namespace

// --- StagePill ---

StagePill::StagePill(Stage stage, QWidget* parent)
    : QAbstractButton(parent)
    , m_stage(stage)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setObjectName(QStringLiteral("stage-") + enumName(stage));
    setAccessibleName(enumLabel(stage));
}

void StagePill::setContent(
    const QString& label, const QString& badge, StageState state, bool current, bool expanded)
{
    // Nothing happens when all five values match, so a refresh does not repaint pills whose
    // content is unchanged.
    if (label == m_label && badge == m_badge && state == m_state && current == m_current
        && expanded == m_expanded)
        return;
    // A change of state alone only recolours the pill, so it repaints without asking the layout
    // for a new size.
    const bool resized
        = label != m_label || current != m_current || expanded != m_expanded || badge != m_badge;
    m_label = label;
    m_badge = badge;
    m_state = state;
    m_current = current;
    m_expanded = expanded;
    setText(label);
    setAccessibleName(label);
    // An expanded pill already shows its label, so the tooltip is set only while the label is
    // hidden.
    setToolTip(expanded ? QString() : label);
    if (resized)
        updateGeometry();
    update();
}

QSize StagePill::sizeHint() const
{
    // Example: a current expanded pill with a 60-pixel label is 34 + 16 + 7 + 60 + 6 + 4 = 127
    // wide; a non-current expanded pill drops the icon and gap, for 104.
    int width = kPad + kBadge + kPad;
    if (m_expanded) {
        if (m_current)
            width += kIcon + kGap;
        // The text box in paintEvent is width - x - kPad, so at this width the label gets its own
        // advance plus 4 pixels and is not elided.
        width += QFontMetrics(pillFont(this, m_current)).horizontalAdvance(m_label) + kPad + 4;
    }
    return { width, kPillHeight };
}

void StagePill::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The one-pixel inset keeps the one-pixel border inside the widget; a radius of half the
    // height gives fully round ends.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = box.height() / 2;

    QColor text = palette.textSoft;
    QColor badgeFill = palette.raised;
    QColor badgeText = palette.muted;
    // The current pill ignores the done and warn colours; only non-current pills show their state.
    if (m_current) {
        QLinearGradient gradient(box.topLeft(), box.topRight());
        gradient.setStops(palette.brandStops());
        // A soft shadow under the current pill.
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(palette.accent, 0.28));
        // The shadow is the same shape shifted down 1.5 pixels and drawn first, so the gradient
        // covers all of it except its lower edge.
        painter.drawRoundedRect(box.translated(0, 1.5), radius, radius);
        painter.setBrush(gradient);
        painter.drawRoundedRect(box, radius, radius);
        text = palette.onAccent;
        badgeFill = withAlpha(palette.onAccent, 0.22);
        badgeText = palette.onAccent;
    } else {
        QColor fill = m_hovered ? palette.raised : palette.surface;
        QColor border = palette.border;
        if (m_state == StageState::done) {
            border = withAlpha(palette.success, 0.45);
            badgeFill = palette.successSoft;
            badgeText = palette.successText;
        } else if (m_state == StageState::warn) {
            border = withAlpha(palette.warning, 0.55);
            badgeFill = withAlpha(palette.warning, 0.18);
            badgeText = palette.warning;
        }
        // Hovering lifts the fill to raised and then blends 4% of the text colour into it.
        if (m_hovered)
            fill = mixColors(fill, palette.text, 0.04);
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, radius, radius);
    }

    qreal x = kPad;
    const QRectF badgeBox(x, (height() - kBadge) / 2.0, kBadge, kBadge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(badgeFill);
    painter.drawEllipse(badgeBox);
    // The done badge is drawn as the check icon, 14 pixels inside a 4-pixel inset; every other
    // badge is drawn as text.
    if (m_badge == QStringLiteral("✓")) {
        painter.drawPixmap(badgeBox.adjusted(4, 4, -4, -4).toRect(),
            StudioIcons::pixmap(QStringLiteral("check"), badgeText, kBadge - 8, devicePixelRatioF()));
    } else {
        // Badge text always uses the demi-bold current font, scaled down to 85%.
        QFont font = pillFont(this, true);
        font.setPointSizeF(font.pointSizeF() * 0.85);
        painter.setFont(font);
        painter.setPen(badgeText);
        painter.drawText(badgeBox, Qt::AlignCenter, m_badge);
    }
    x += kBadge + kPad;
    if (!m_expanded)
        return;
    if (m_current) {
        const QRectF iconBox(x, (height() - kIcon) / 2.0, kIcon, kIcon);
        painter.drawPixmap(
            iconBox.toRect(), StudioIcons::pixmap(enumIcon(m_stage), text, kIcon, devicePixelRatioF()));
        x += kIcon + kGap;
    }
    painter.setFont(pillFont(this, m_current));
    painter.setPen(text);
    // The label gets the remaining width less the right padding, and an ellipsis is added if the
    // pill is narrower than its size hint.
    const QRectF textBox(x, 0, width() - x - kPad, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(painter.font()).elidedText(m_label, Qt::ElideRight, int(textBox.width())));
}

void StagePill::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void StagePill::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// --- StageConnector ---

StageConnector::StageConnector(QWidget* parent)
    : QWidget(parent)
{
    // Fixed at 18 by 28, so the layout never stretches the line.
    setFixedSize(sizeHint());
}

void StageConnector::setDone(bool done)
{
    if (done == m_done)
        return;
    m_done = done;
    const qreal target = done ? 1.0 : 0.0;
    // With reduced motion or while hidden, the fill jumps straight to its target, and any running
    // animation is stopped so it cannot overwrite that value later.
    if (StudioMotion::reduced() || !isVisible()) {
        if (m_animation)
            m_animation->stop();
        m_fill = target;
        update();
        return;
    }
    // The animation is made once and reused; its valueChanged handler drives m_fill and repaints.
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(kDurationMs);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_fill = value.toReal();
            update();
        });
    }
    m_animation->stop();
    // Starting from the current fill lets a reversal part-way through continue from where the line
    // is instead of snapping to an end.
    m_animation->setStartValue(m_fill);
    m_animation->setEndValue(target);
    m_animation->start();
}

void StageConnector::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal y = height() / 2.0;
    // The track is 2 pixels tall, centred, and inset 3 pixels on each side, so it is 12 pixels
    // long at the fixed width of 18.
    const QRectF line(3, y - 1, width() - 6, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.borderStrong);
    painter.drawRoundedRect(line, 1, 1);
    if (m_fill > 0) {
        painter.setBrush(palette.success);
        // The success colour covers the track from the left in proportion to m_fill; at 0.5 that
        // is 6 of the 12 pixels.
        painter.drawRoundedRect(QRectF(line.left(), line.top(), line.width() * m_fill, line.height()), 1, 1);
    }
}

// --- StageBar ---

StageBar::StageBar(WorkspaceController& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_refresh(std::make_unique<CoalescedCall>(this, [this] { refresh(); }))
{
    setObjectName(QStringLiteral("stageBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QList<Stage> stages = enumValues<Stage>();
    for (qsizetype i = 0; i < stages.size(); ++i) {
        const Stage stage = stages[i];
        // Connector i - 1 is added before pill i, so connector k sits between the pills at
        // positions k and k + 1.
        if (i > 0) {
            m_connectors[size_t(i - 1)] = new StageConnector;
            row->addWidget(m_connectors[size_t(i - 1)]);
        }
        auto* pill = new StagePill(stage);
        m_pills[size_t(stage)] = pill;
        // The guarded controller is checked before navigating, because a click can arrive after
        // the controller is gone.
        connect(pill, &StagePill::clicked, this, [this, stage] {
            if (m_workspace)
                m_workspace->goTo(stage);
        });
        row->addWidget(pill);
    }
    // Every trigger goes through m_refresh instead of calling refresh; the constructor calls
    // refresh once directly so the pills have content before any signal.
    const auto schedule = [this] { m_refresh->schedule(); };
    connect(&workspace, &WorkspaceController::revisionChanged, this, schedule);
    connect(&workspace.viewState(), &ViewState::changed, this, schedule);
    connect(&workspace.check(), &CheckState::changed, this, schedule);
    refresh();
}

StageBar::~StageBar() = default;

QString StageBar::labelFor(Stage stage, const VelmoraProject& project)
{
    const QList<const PageSpec*> pages = project.codePages();
    // Only the build stage counts pages; with no code pages it keeps its plain label.
    if (stage != Stage::build || pages.isEmpty())
        return enumLabel(stage);
    // Example: 3 of 5 code pages with status generated give "Build · 3/5".
    const auto written = std::count_if(pages.begin(), pages.end(),
        [](const PageSpec* page) { return page->status == PageStatus::generated; });
    return QStringLiteral("Build · %1/%2").arg(written).arg(pages.size());
}

QString StageBar::badgeFor(Stage stage, StageState state, int checkProblems)
{
    // Done is checked first, so a finished check shows the check mark rather than its problem
    // count.
    if (state == StageState::done)
        return QStringLiteral("✓");
    if (stage == Stage::check && state == StageState::warn)
        return QString::number(checkProblems);
    // The stage's value plus one: value 2 shows "3".
    return QString::number(int(stage) + 1);
}

void StageBar::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    // Applied at once rather than scheduled, so the pills take their new sizes in the same call.
    refresh();
}

void StageBar::refresh()
{
    if (!m_workspace)
        return;
    const WorkspaceController& workspace = *m_workspace;
    // When the current view belongs to no stage, current is empty and no pill is marked current.
    const std::optional<Stage> current = stageOf(workspace.stageView());
    const std::optional<BuildErrors>& errors = workspace.buildErrors();
    // With no build errors the count is 0; badgeFor shows it only on the check pill in the warn
    // state.
    const int problems = errors ? int(errors->problems.size()) : 0;
    for (const Stage stage : enumValues<Stage>()) {
        const StageState state = workspace.stageState(stage);
        const bool isCurrent = current == stage;
        m_pills[size_t(stage)]->setContent(labelFor(stage, workspace.project()),
            badgeFor(stage, state, problems), state, isCurrent, !m_compact || isCurrent);
        // Stage::data has no connector before it; the index size_t(stage) - 1 depends on data
        // being value 0, so stage k uses connector k - 1.
        if (stage != Stage::data)
            m_connectors[size_t(stage) - 1]->setDone(
                workspace.stageState(Stage(int(stage) - 1)) == StageState::done);
    }
}

} // namespace Velmora
