/*
 * Provides the widgets the assistant panel fills its body and header with: message bubbles, idea
 * cards, the animated loader shown while ideas are fetched, and the card listing a list page's
 * features. The loader drives one looping value from 0 up to 1 and back. It stores the value and
 * repaints the children named "ideasPulsing", which read it through a loader pointer while
 * painting. A detached coroutine advances the loader's phase label on a fixed step until the last
 * phase. Idea cards report clicks by signals alone, while the list-features card reads its page
 * from the controller each time refresh is called.
 */
#include "pages/workspace/assistant_parts.h"

#include "controllers/workspace_controller.h"
#include "core/detach.h"
#include "pages/workspace/flow_layout.h"
#include "themes/studio_icons.h"
#include "themes/studio_motion.h"
#include "themes/studio_palette.h"
#include "widgets/layouting.h"
#include "widgets/studio/tag.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

namespace Velmora {

using namespace Layouting;

namespace {

// Used both for the bubble's side margins and for taking them off the label's widths.
constexpr int kBubblePadding = 10;

/// The rounded fill behind the user's words.
class BubbleFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(StudioPalette::current().bubble);
        // A 12-pixel corner radius; the frame has no border, only the fill.
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

/// The bulb at the top of the ideas loader; it brightens and grows a little with the pulse.
class PulsingBulb : public QWidget {
public:
    explicit PulsingBulb(const IdeasLoader* loader)
        : m_loader(loader)
    {
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const StudioPalette& palette = StudioPalette::current();
        // The pulse runs 0 to 1. At 0 the halo has alpha 0.10, a 12-pixel radius and icon opacity
        // 0.55; at 1 these are 0.24, 17 and 1.0.
        const double pulse = m_loader->pulse();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(palette.warning, 0.10 + 0.14 * pulse));
        const qreal halo = 12 + 5 * pulse;
        painter.drawEllipse(QRectF(rect()).center(), halo, halo);
        painter.setOpacity(0.55 + 0.45 * pulse);
        const int size = 20;
        // A 20-pixel icon in the 36-pixel widget is drawn at (8, 8).
        painter.drawPixmap((width() - size) / 2, (height() - size) / 2,
            StudioIcons::pixmap(QStringLiteral("light-bulb"), palette.warning, size, devicePixelRatioF()));
    }

private:
    const IdeasLoader* m_loader;
};

/// A card-shaped block standing in for an idea that is still being written.
class PlaceholderCard : public QWidget {
public:
    PlaceholderCard(const IdeasLoader* loader, double offset)
        : m_loader(loader)
        , m_offset(offset)
    {
        setFixedHeight(74);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const StudioPalette& palette = StudioPalette::current();
        // The cards pulse a little after one another.
        const double pulse = std::clamp(m_loader->pulse() - m_offset, 0.0, 1.0);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette.border, 1));
        painter.setBrush(palette.surface);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.setPen(Qt::NoPen);
        // The bar colour moves from 25% to 75% of the way to the strong border colour.
        painter.setBrush(mixColors(palette.raised, palette.borderStrong, 0.25 + 0.5 * pulse));
        // The bars take 35%, 90% and 65% of the width inside 14-pixel insets, placed at y 14, 34
        // and 50 so they fit the 74-pixel height.
        const qreal w = width() - 28;
        painter.drawRoundedRect(QRectF(14, 14, w * 0.35, 10), 5, 5);
        painter.drawRoundedRect(QRectF(14, 34, w * 0.9, 8), 4, 4);
        painter.drawRoundedRect(QRectF(14, 50, w * 0.65, 8), 4, 4);
    }

private:
    const IdeasLoader* m_loader;
    double m_offset;
};

Delay& phaseDelay()
{
    // One delay is shared by every loader in the process; while it is empty, loaders use the real
    // delay.
    static Delay delay;
    return delay;
}

} // namespace

// --- MessageBubble ---

MessageBubble::MessageBubble(const QString& text, bool fromUser, QWidget* parent)
    : QWidget(parent)
    , m_label(makeLabel(text, fromUser ? QString() : QStringLiteral("soft")))
    , m_fromUser(fromUser)
{
    setObjectName(fromUser ? QStringLiteral("userMessage") : QStringLiteral("studioMessage"));
    m_label->setObjectName(QStringLiteral("messageText"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    // Selectable text lets the user copy a message.
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_label->setCursor(Qt::IBeamCursor);
    // A studio message is a plain full-width label with no bubble.
    if (!fromUser) {
        Column { m_label }.attachTo(this);
        return;
    }
    m_bubble = new BubbleFrame;
    m_bubble->setObjectName(QStringLiteral("messageBubble"));
    m_bubble->setMaximumWidth(kMaxBubbleWidth);
    // A short message keeps a short bubble; a long one wraps at the bubble's width.
    const int natural = m_label->fontMetrics().horizontalAdvance(text) + 2;
    m_label->setMaximumWidth(kMaxBubbleWidth - 2 * kBubblePadding);
    // A short text sets the label's minimum to its own width, so the bubble hugs it; text wider
    // than the cap clamps to the cap and wraps.
    m_label->setMinimumWidth(std::min(natural, kMaxBubbleWidth - 2 * kBubblePadding));
    Column { m_label }.margins(kBubblePadding, 8, kBubblePadding, 8).attachTo(m_bubble);
    // The leading stretch pushes the user's bubble to the right edge.
    Row { Stretch {}, m_bubble }.attachTo(this);
}

QString MessageBubble::text() const
{
    return m_label->text();
}

// --- SuggestionCard ---

SuggestionCard::SuggestionCard(const PageSuggestion& suggestion, QWidget* parent)
    : StudioCard(parent)
    , m_serial(suggestion.serial)
    , m_title(makeWrappedLabel(suggestion.title, QStringLiteral("strong")))
    , m_dismiss(makeButton(QStringLiteral("Dismiss"), QStringLiteral("text")))
    , m_build(makeButton(QStringLiteral("Build it"), QStringLiteral("filled"), QStringLiteral("bolt")))
{
    setObjectName(QStringLiteral("suggestionCard"));
    setPadding(0);
    setRadius(10);
    m_title->setObjectName(QStringLiteral("suggestionTitle"));
    m_dismiss->setObjectName(QStringLiteral("dismissSuggestion"));
    m_build->setObjectName(QStringLiteral("buildSuggestion"));
    // The tooltip on Build it shows the instruction the idea carries.
    m_build->setToolTip(suggestion.instruction);

    // Modernize ideas get the warning colour and a restart icon; all others get the accent colour
    // and a sparkle.
    const QString kindColor
        = suggestion.isModernize() ? QStringLiteral("warning") : QStringLiteral("accentText");
    TagStyle kindStyle;
    kindStyle.icon = suggestion.isModernize() ? QStringLiteral("restart") : QStringLiteral("sparkle");
    kindStyle.text = kindColor;
    kindStyle.iconColor = kindColor;
    // Kind first, then area; tagTexts returns them in this order.
    m_tags = { new Tag(suggestion.kindLabel(), kindStyle), new Tag(suggestion.areaLabel()) };

    QLabel* detail = nullptr;
    // A detail that is empty or only whitespace is left out, and an empty space takes its slot.
    if (!suggestion.detail.trimmed().isEmpty()) {
        detail = makeWrappedLabel(suggestion.detail, QStringLiteral("soft"));
        detail->setObjectName(QStringLiteral("suggestionDetail"));
    }
    Column {
        Row { m_tags[0], m_tags[1], Stretch {} }.spacing(6),
        m_title,
        detail ? LayoutItem(detail) : LayoutItem(Space {}),
        Space { 2 },
        Row { Stretch {}, m_dismiss, m_build }.spacing(6),
    }
        .spacing(8)
        .margins(14)
        .attachTo(this);

    connect(m_dismiss, &QPushButton::clicked, this, &SuggestionCard::dismissClicked);
    connect(m_build, &QPushButton::clicked, this, &SuggestionCard::buildClicked);
}

QString SuggestionCard::title() const
{
    return m_title->text();
}

void SuggestionCard::setActionsEnabled(bool enabled)
{
    m_dismiss->setEnabled(enabled);
    m_build->setEnabled(enabled);
}

QStringList SuggestionCard::tagTexts() const
{
    QStringList texts;
    for (const Tag* tag : m_tags)
        texts << tag->text();
    return texts;
}

// --- IdeasLoader ---

const QStringList& IdeasLoader::phases()
{
    // Five phases; m_phase indexes this list and starts at the first.
    static const QStringList all { QStringLiteral("Reading the API route"),
        QStringLiteral("Reading the UI code"), QStringLiteral("Looking for missing features"),
        QStringLiteral("Checking for newer patterns"), QStringLiteral("Writing up the ideas") };
    return all;
}

void IdeasLoader::setPhaseDelay(Delay delay)
{
    phaseDelay() = std::move(delay);
}

IdeasLoader::IdeasLoader(const QString& pageTitle, QWidget* parent)
    : QWidget(parent)
    , m_title(
          makeWrappedLabel(QStringLiteral("Looking for ideas for ") + pageTitle, QStringLiteral("strong")))
    , m_phaseLabel(makeLabel(QString(), QStringLiteral("muted")))
    , m_pulseAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("ideasLoader"));
    m_title->setObjectName(QStringLiteral("ideasLoaderTitle"));
    m_phaseLabel->setObjectName(QStringLiteral("ideasLoaderPhase"));
    // The label shows the first phase before any step has run.
    m_phaseLabel->setText(phaseText());

    // Brightens over 1200 ms, fades back over as long, and again.
    m_pulseAnimation->setStartValue(0.0);
    m_pulseAnimation->setKeyValueAt(0.5, 1.0);
    m_pulseAnimation->setEndValue(0.0);
    m_pulseAnimation->setDuration(2 * kPulseMs);
    m_pulseAnimation->setEasingCurve(QEasingCurve::InOutSine);
    // A loop count of -1 repeats until updateMotion stops it.
    m_pulseAnimation->setLoopCount(-1);
    connect(m_pulseAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_pulse = value.toDouble();
        // Only children named "ideasPulsing" repaint, since only they read the pulse.
        for (QWidget* child : findChildren<QWidget*>(QStringLiteral("ideasPulsing")))
            child->update();
    });
    // A change to the reduced-motion setting starts or stops the pulse at once.
    connect(&StudioMotion::instance(), &StudioMotion::changed, this, &IdeasLoader::updateMotion);

    auto* bulb = new PulsingBulb(this);
    bulb->setObjectName(QStringLiteral("ideasPulsing"));
    QList<LayoutItem> items {
        Row { bulb, LayoutItem(Column { m_title, m_phaseLabel }.spacing(2)).stretch(1) }.spacing(10),
        Space { 4 },
    };
    for (int i = 0; i < 3; ++i) {
        // Each card starts 0.15 later in the pulse than the one above it.
        auto* card = new PlaceholderCard(this, 0.15 * i);
        card->setObjectName(QStringLiteral("ideasPulsing"));
        items.append(card);
    }
    Column(items).spacing(8).attachTo(this);

    // A delay set through setPhaseDelay wins; otherwise the real delay is used.
    Delay delay = phaseDelay() ? phaseDelay() : realDelay();
    // Detached, so the constructor returns at once while the steps run.
    detach(stepPhases(std::move(delay)));
}

// Clears the shared flag, so a stepPhases waiting in its delay returns without touching the
// deleted widget.
IdeasLoader::~IdeasLoader()
{
    *m_alive = false;
}

QString IdeasLoader::phaseText() const
{
    // QStringList::value returns an empty string for an index out of range; the step loop never
    // raises m_phase past the last index.
    return phases().value(m_phase) + QStringLiteral("…");
}

QString IdeasLoader::titleText() const
{
    return m_title->text();
}

bool IdeasLoader::pulsing() const
{
    return m_pulseAnimation->state() == QAbstractAnimation::Running;
}

QCoro::Task<> IdeasLoader::stepPhases(Delay delay)
{
    // The loader may go while a wait runs: only the flag is touched after each wait.
    const std::shared_ptr<bool> alive = m_alive;
    // With five phases the loop steps four times, from 0 to 4, then stays on the last phase until
    // the loader is deleted.
    while (m_phase + 1 < phases().size()) {
        co_await delay(kPhaseStep);
        if (!*alive)
            co_return;
        ++m_phase;
        m_phaseLabel->setText(phaseText());
        Q_EMIT phaseChanged(m_phase);
    }
}

void IdeasLoader::updateMotion()
{
    // The pulse runs only while the loader is visible and motion is not reduced.
    if (isVisible() && !StudioMotion::reduced()) {
        if (m_pulseAnimation->state() != QAbstractAnimation::Running)
            m_pulseAnimation->start();
        return;
    }
    m_pulseAnimation->stop();
    // A stopped pulse rests at 0.5, halfway bright, rather than at whatever frame it stopped on.
    m_pulse = 0.5;
    for (QWidget* child : findChildren<QWidget*>(QStringLiteral("ideasPulsing")))
        child->update();
}

void IdeasLoader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateMotion();
}

void IdeasLoader::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateMotion();
}

// --- ListFeaturesCard ---

ListFeaturesCard::ListFeaturesCard(
    WorkspaceController& workspace, const WorkspaceHooks& hooks, const QString& pageId, QWidget* parent)
    : StudioCard(parent)
    , m_workspace(&workspace)
    , m_open(hooks.listFeatures)
    , m_pageId(pageId)
    , m_change(makeButton(QStringLiteral("Change"), QStringLiteral("text")))
    , m_tags(new QWidget)
    , m_tagFlow(new FlowLayout(6, 6, m_tags))
{
    setObjectName(QStringLiteral("listFeaturesCard"));
    setPadding(0);
    setRadius(10);
    m_change->setObjectName(QStringLiteral("changeListFeatures"));
    // Without the hook, Change stays disabled and its tooltip says the dialog is not there yet.
    if (!m_open)
        m_change->setToolTip(notYetTooltip(QStringLiteral("The list-features dialog")));
    m_tagFlow->setContentsMargins(0, 0, 0, 0);
    Column {
        Row { makeLabel(QStringLiteral("List features"), QStringLiteral("strong")), Stretch {}, m_change },
        m_tags,
    }
        .spacing(8)
        .margins(12)
        .attachTo(this);
    connect(m_change, &QPushButton::clicked, this, [this] {
        if (m_open)
            m_open(m_pageId);
    });
    // The first refresh fills the tags before the card is shown.
    refresh();
}

void ListFeaturesCard::refresh()
{
    if (!m_workspace)
        return;
    // Set before the page lookup, so the button still follows busy state after the page has gone.
    m_change->setEnabled(bool(m_open) && !m_workspace->isBusy());
    const PageSpec* page = m_workspace->project().pageById(m_pageId);
    if (!page)
        return;
    // The same labels as the page's plan card, one tag each.
    QStringList texts { enumLabel(page->paging) };
    // Features are listed in enumValues order, not in the order the page stores them.
    for (ListFeature feature : enumValues<ListFeature>()) {
        if (page->listFeatures.contains(feature))
            texts << enumLabel(feature);
    }
    // Only the paging label means no features, so a placeholder is added after it.
    if (texts.size() == 1)
        texts << QStringLiteral("No extra features");
    // Unchanged texts keep the existing tags instead of building them again.
    if (texts == m_shown)
        return;
    m_shown = texts;
    // Empties the flow by taking each item from the front and deleting its widget and the item.
    while (QLayoutItem* item = m_tagFlow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // With texts ["<paging>", "No extra features"], index 1 becomes a muted label instead of a
        // tag.
        const bool none = i == 1 && texts.size() == 2 && texts[1] == QStringLiteral("No extra features");
        if (none) {
            m_tagFlow->addWidget(makeLabel(texts[i], QStringLiteral("muted")));
            continue;
        }
        TagStyle style;
        // The paging tag, always first, gets the accent text and border.
        if (i == 0) {
            style.text = "accentText";
            style.border = "accentBorder";
        }
        m_tagFlow->addWidget(new Tag(texts[i], style));
    }
}

QStringList ListFeaturesCard::tagTexts() const
{
    return m_shown;
}

} // namespace Velmora
