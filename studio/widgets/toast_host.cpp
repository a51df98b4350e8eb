/*
 * Shows short notices as a stack of cards at the top right of a window. ToastHost is a child
 * overlay of that window and listens to the Toasts singleton. Each post builds a ToastCard,
 * appends it to a fixed-size column and trims the oldest cards beyond kMaxShown. It then places
 * and raises the overlay and starts a coroutine that removes the card after its kind's lifetime.
 * Cards can also ask for removal through their close button. The host hides when its last card
 * goes, and an event filter on the window keeps it at the right edge through resizes.
 */
#include "widgets/toast_host.h"

#include "themes/studio_icons.h"
#include "themes/studio_palette.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace Velmora {

using namespace Layouting;

namespace {

constexpr int kTopOffset = 48; // below the title bar
// The gap between the cards' right edge and the window's right edge.
constexpr int kSideOffset = 16;

// The return after each switch covers a value outside the listed enumerators, which the switch
// alone would leave without a result.
QString iconFor(Toasts::Kind kind)
{
    switch (kind) {
    case Toasts::Kind::info:
        return QStringLiteral("info");
    case Toasts::Kind::success:
        return QStringLiteral("check-circle");
    case Toasts::Kind::error:
        return QStringLiteral("error-circle");
    }
    return QStringLiteral("info");
}

QColor colorFor(Toasts::Kind kind, const StudioPalette& palette)
{
    switch (kind) {
    case Toasts::Kind::info:
        return palette.accentText;
    case Toasts::Kind::success:
        return palette.success;
    case Toasts::Kind::error:
        return palette.error;
    }
    return palette.accentText;
}

QColor fillFor(Toasts::Kind kind, const StudioPalette& palette)
{
    switch (kind) {
    case Toasts::Kind::info:
        return palette.accentPanel;
    case Toasts::Kind::success:
        return palette.successSoft;
    case Toasts::Kind::error:
        return palette.errorSoft;
    }
    return palette.accentPanel;
}

} // namespace

// --- ToastCard ---

ToastCard::ToastCard(Toasts::Kind kind, const QString& title, const QString& description, QWidget* parent)
    : QFrame(parent)
    , m_kind(kind)
    , m_titleText(title)
    , m_descriptionText(kind == Toasts::Kind::error ? description : QString())
    , m_title(makeLabel(title, QStringLiteral("strong")))
{
    // The description is kept only for errors, so description() returns an empty string for info
    // and success cards.
    setObjectName(QStringLiteral("toast"));
    setAccessibleName(title);
    setFixedWidth(ToastHost::kWidth);

    auto* icon = new QLabel;
    icon->setFixedSize(20, 20);
    // The icon is rendered once here in the current palette's colour, while the border and fill
    // are taken from the palette again on every paint.
    icon->setPixmap(StudioIcons::pixmap(
        iconFor(kind), colorFor(kind, StudioPalette::current()), 20, devicePixelRatioF()));
    QToolButton* close = makeIconButton(QStringLiteral("close"), QStringLiteral("Close"), 24);
    close->setIconSize(QSize(14, 14));
    connect(close, &QToolButton::clicked, this, &ToastCard::closeRequested);

    QList<LayoutItem> texts { m_title };
    // Error titles wrap, and their description is shown and can be selected for copying. Other
    // kinds keep one line, with the full title in the tooltip while elideTitle shortens what is
    // shown.
    if (kind == Toasts::Kind::error) {
        m_title->setWordWrap(true);
        if (!m_descriptionText.isEmpty()) {
            auto* body = makeLabel(m_descriptionText, QStringLiteral("soft"));
            body->setObjectName(QStringLiteral("toastDescription"));
            body->setWordWrap(true);
            body->setTextInteractionFlags(Qt::TextSelectableByMouse);
            texts.append(body);
        }
    } else {
        m_title->setToolTip(title);
    }
    Row {
        aligned(icon, Qt::AlignTop),
        stretched(Column(texts).spacing(3).emerge()),
        aligned(close, Qt::AlignTop),
    }
        .margins(14, 12, 10, 12)
        .spacing(10)
        .attachTo(this);
}

void ToastCard::elideTitle()
{
    if (m_kind == Toasts::Kind::error)
        return;
    // The title is elided from the stored full title each time, not from the label's current text,
    // so a wider card gets its characters back. The 40-pixel floor applies when the label is
    // narrower than that.
    m_title->setText(
        m_title->fontMetrics().elidedText(m_titleText, Qt::ElideRight, std::max(40, m_title->width())));
}

void ToastCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    elideTitle();
}

void ToastCard::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = colorFor(m_kind, palette);
    painter.setPen(QPen(withAlpha(accent, palette.isDark() ? 0.45 : 0.55), 1));
    painter.setBrush(fillFor(m_kind, palette));
    // The half-pixel inset puts the 1-pixel pen on pixel centres, so the rounded border is not
    // clipped at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// --- ToastHost ---

ToastHost::ToastHost(QWidget* window, Delay delay)
    : QWidget(window)
    , m_window(window)
    , m_column(new QVBoxLayout(this))
    , m_delay(std::move(delay))
{
    setObjectName(QStringLiteral("toastHost"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    // SetFixedSize makes the host's size follow its cards' hints, which adjustSize in place relies
    // on.
    m_column->setSizeConstraint(QLayout::SetFixedSize);
    window->installEventFilter(this);
    connect(&Toasts::instance(), &Toasts::posted, this,
        [this](Toasts::Kind kind, const QString& title, const QString& description) {
            post(kind, title, description);
        });
    // The host starts hidden and shows itself only when the first card is posted.
    QWidget::hide();
}

QList<ToastCard*> ToastHost::cards() const
{
    QList<ToastCard*> list;
    for (int i = 0; i < m_column->count(); ++i) {
        if (auto* card = qobject_cast<ToastCard*>(m_column->itemAt(i)->widget()))
            list.append(card);
    }
    return list;
}

void ToastHost::post(Toasts::Kind kind, const QString& title, const QString& description)
{
    auto* card = new ToastCard(kind, title, description, this);
    connect(card, &ToastCard::closeRequested, this, [this, card] { remove(card); });
    m_column->addWidget(card);
    // The oldest cards go first: posting a sixth notice removes the first card and leaves five.
    while (m_column->count() > kMaxShown)
        remove(cards().constFirst());
    QWidget::show();
    place();
    raise();
    // The returned task is not kept, and expire guards itself with QPointers in case the card or
    // host is deleted while it waits.
    expire(QPointer<ToastCard>(card), lifeOf(kind));
}

QCoro::Task<> ToastHost::expire(QPointer<ToastCard> card, std::chrono::milliseconds life)
{
    // The delay and a guard for this object are taken before suspending, because the host may be
    // destroyed before the wait ends.
    const Delay delay = m_delay;
    QPointer<ToastHost> self(this);
    co_await delay(life);
    // If the host or the card was destroyed during the wait, nothing is removed.
    if (self && card)
        self->remove(card);
}

void ToastHost::remove(ToastCard* card)
{
    // Taking the card out of the layout before deleteLater makes count() and cards() drop it at
    // once, which the hide-or-place choice below depends on.
    m_column->removeWidget(card);
    card->hide();
    card->deleteLater();
    if (m_column->count() == 0)
        QWidget::hide();
    else
        place();
}

void ToastHost::place()
{
    adjustSize();
    // For example, a 1000-pixel window and a 380-pixel column put the host at x = 1000 − 380 − 16
    // = 604 and y = 48.
    move(m_window->width() - width() - kSideOffset, kTopOffset);
}

void ToastHost::raiseAll(QWidget* window)
{
    if (!window)
        return;
    // Only direct children are searched, so toast layers of nested widgets are not raised.
    for (ToastHost* host : window->findChildren<ToastHost*>(Qt::FindDirectChildrenOnly)) {
        if (host->isVisible())
            host->raise();
    }
}

bool ToastHost::eventFilter(QObject* watched, QEvent* event)
{
    // Only resizes of the window matter, and only while cards are showing; a hidden host is placed
    // again by post.
    if (watched == m_window && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace Velmora
