/*
 * Shows modal dialogs as a dimmed child layer that covers a host window, with a centred card
 * holding a header, scrolling content and an optional row of action buttons. Each open dialog is
 * kept in a process-wide list in opening order. topmost() reads that list backwards, and an
 * application-wide focus filter uses it to pull the keyboard back into the newest dialog of a
 * window. A dialog is constructed hidden; open() shows it and saves the previous focus, and
 * closeWith() acts once: it restores that focus, emits finished and schedules deletion.
 * showAppDialog and confirmDialog wrap this in coroutines that resume with the closing value.
 */
#include "widgets/app_dialog.h"

#include "themes/studio_palette.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"
#include "widgets/toast_host.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <coroutine>

namespace Velmora {

using namespace Layouting;

namespace {

/// The dialogs open over each window, oldest first.
QList<QPointer<AppDialog>>& openDialogs()
{
    // A function-local static, so the list exists on first use. The QPointer entries turn null if
    // a dialog is destroyed without closeWith, which is why readers skip null entries.
    static QList<QPointer<AppDialog>> dialogs;
    return dialogs;
}

/// Keeps the keyboard inside the topmost dialog of a window.
class FocusKeeper : public QObject {
public:
    static void ensureInstalled()
    {
        // Installed at most once per process and parented to the application so it lives as long
        // as qApp. Without an application object nothing is installed, and a later call tries
        // again.
        static FocusKeeper* keeper = nullptr;
        if (!keeper && qApp) {
            keeper = new FocusKeeper(qApp);
            qApp->installEventFilter(keeper);
        }
    }

protected:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only focus arriving at a widget matters. The filter returns false on every path, so no
        // event is ever swallowed.
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        AppDialog* dialog = AppDialog::topmost(widget);
        // Focus that lands in the same window but outside the topmost dialog is sent back to its
        // card. The refocus is queued so it runs after the current focus change has finished, not
        // inside it.
        if (dialog && !dialog->isAncestorOf(widget) && widget != dialog
            && widget->window() == dialog->window())
            QMetaObject::invokeMethod(
                dialog, [dialog] { dialog->card()->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
        return false;
    }
};

} // namespace

// Parents itself to the host's top-level window so it can cover it. A null content gets an empty
// widget so the layout below always has something to pad.
AppDialog::AppDialog(QWidget* host, QWidget* content, const QString& title, AppDialogOptions options)
    : QWidget(host ? host->window() : nullptr)
    , m_window(host ? host->window() : nullptr)
    , m_card(new QFrame(this))
    , m_content(content ? content : new QWidget)
    , m_title(makeLabel(title, QStringLiteral("heading")))
    , m_width(options.width)
    , m_dismissible(options.dismissible)
{
    Q_ASSERT_X(m_window, "AppDialog", "a dialog needs a window to open over");
    setObjectName(QStringLiteral("appDialog"));
    setAttribute(Qt::WA_StyledBackground, false);
    setFocusPolicy(Qt::StrongFocus);
    m_card->setProperty("role", QStringLiteral("dialog"));
    m_card->setFocusPolicy(Qt::StrongFocus);
    m_card->setAccessibleName(title);
    auto* shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setBlurRadius(48);
    shadow->setOffset(0, 16);
    // The shadow strength follows the palette at construction time: alpha 150 on dark, 60 on
    // light.
    shadow->setColor(QColor(0, 0, 0, StudioPalette::current().isDark() ? 150 : 60));
    m_card->setGraphicsEffect(shadow);

    auto* header = new QFrame;
    header->setProperty("role", QStringLiteral("dialogHeader"));
    m_title->setWordWrap(false);
    if (m_dismissible) {
        m_closeButton = makeIconButton(QStringLiteral("close"), QStringLiteral("Close"), 30);
        m_closeButton->setObjectName(QStringLiteral("dialogClose"));
        connect(m_closeButton, &QToolButton::clicked, this, [this] { closeWith(); });
    }
    // The stretched title pushes the close button to the right edge. Without a close button, a
    // zero-size space takes its slot; an optional header icon is then put in front of the title.
    QList<LayoutItem> headerItems { stretched(m_title),
        m_closeButton ? LayoutItem(m_closeButton) : LayoutItem(Space { 0 }) };
    if (options.headerIcon)
        headerItems.prepend(options.headerIcon);
    Row(headerItems).margins(kContentPadding, 14, 14, 14).spacing(8).attachTo(header);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("dialogScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The padding wraps the content inside the scroll area, so it scrolls along with it; scrolling
    // is vertical only.
    auto* padded = Column { m_content }.margins(kContentPadding).emerge();
    scroll->setWidget(padded);

    QList<LayoutItem> items { header, stretched(scroll) };
    if (!options.actions.isEmpty()) {
        auto* footer = new QFrame;
        footer->setProperty("role", QStringLiteral("dialogFooter"));
        // The leading stretch right-aligns the buttons in the footer.
        QList<LayoutItem> buttons { Stretch {} };
        for (QWidget* action : options.actions)
            buttons.append(action);
        Row(spaced(12, buttons)).margins(kContentPadding, 14, kContentPadding, 14).attachTo(footer);
        // The stretch needs no gap before the first button.
        items.append(footer);
    }
    Column(items).attachTo(m_card);

    // Watching the window's resizes lets the overlay and card follow it (see eventFilter), even
    // while the dialog is hidden.
    m_window->installEventFilter(this);
    setGeometry(m_window->rect());
    hide();
}

// Emits finished with an invalid QVariant only when closeWith never ran, so a dialog emits
// finished at most once.
AppDialog::~AppDialog()
{
    if (!m_closed) {
        // A dialog torn down with its window still answers whoever waits for it.
        m_closed = true;
        Q_EMIT finished(QVariant());
    }
}

QString AppDialog::title() const
{
    return m_title->text();
}

void AppDialog::open()
{
    FocusKeeper::ensureInstalled();
    // Remembers what had focus so closeWith can hand it back; the QPointer clears if that widget
    // is deleted in the meantime.
    m_focusBefore = QApplication::focusWidget();
    // Appending makes this the topmost dialog for its window.
    openDialogs().append(QPointer<AppDialog>(this));
    setGeometry(m_window->rect());
    // The card is sized and centred just before showing, so the first frame matches the current
    // content and window size.
    layoutCard();
    show();
    raise();
    // Toasts are raised after the dialog so they stay above it.
    ToastHost::raiseAll(m_window);
    QWidget* first = m_card->nextInFocusChain();
    // Walks the focus chain from the card to the first tab-focusable widget inside the card.
    // Reaching the card again, or null, ends the walk.
    while (
        first && first != m_card && (!m_card->isAncestorOf(first) || !(first->focusPolicy() & Qt::TabFocus)))
        first = first->nextInFocusChain();
    // Start on the content, not on the close button.
    if (first == m_closeButton && first)
        first = first->nextInFocusChain();
    // Focus goes to the chosen widget only when it lies inside the card. Otherwise the card takes
    // focus, and Escape still reaches the dialog as the card's parent.
    if (first && m_card->isAncestorOf(first))
        first->setFocus(Qt::PopupFocusReason);
    else
        m_card->setFocus(Qt::PopupFocusReason);
}

void AppDialog::closeWith(const QVariant& value)
{
    // Makes every later call a no-op, for example a second click on an action button before
    // deletion.
    if (m_closed)
        return;
    m_closed = true;
    // Removed before emitting, so topmost() and the focus filter no longer see this dialog while
    // listeners run.
    openDialogs().removeAll(QPointer<AppDialog>(this));
    hide();
    if (m_focusBefore)
        m_focusBefore->setFocus(Qt::PopupFocusReason);
    // Emitted before deleteLater, so receivers see a dialog that still exists; deletion waits for
    // the event loop.
    Q_EMIT finished(value);
    deleteLater();
}

QPushButton* AppDialog::actionButton(const QString& label, const QVariant& value, const QString& kind)
{
    auto* button = makeButton(label, kind);
    // The button looks up its dialog only when clicked, so it works in whichever dialog it ends up
    // in and does nothing when it is in none. Because the button is the context object, the
    // connection ends with the button.
    QObject::connect(button, &QPushButton::clicked, button, [button, value] {
        if (AppDialog* dialog = AppDialog::containing(button))
            dialog->closeWith(value);
    });
    return button;
}

AppDialog* AppDialog::containing(const QWidget* widget)
{
    // Starts at the widget itself and climbs the parents; the nearest AppDialog wins.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* dialog = qobject_cast<AppDialog*>(const_cast<QWidget*>(w)))
            return dialog;
    }
    return nullptr;
}

AppDialog* AppDialog::topmost(const QWidget* host)
{
    if (!host)
        return nullptr;
    const QWidget* window = host->window();
    const QList<QPointer<AppDialog>>& dialogs = openDialogs();
    // Searched newest first, skipping destroyed or closed entries and dialogs over other windows.
    // Example: with A then B open over one window, B is returned; after B closes, A is returned.
    for (auto it = dialogs.crbegin(); it != dialogs.crend(); ++it) {
        if (*it && (*it)->m_window == window && !(*it)->m_closed)
            return *it;
    }
    return nullptr;
}

void AppDialog::layoutCard()
{
    const QRect area = rect().adjusted(kWindowMargin, kWindowMargin, -kWindowMargin, -kWindowMargin);
    // The option width is clamped to the window minus 40 on each side, and never below 200.
    // Example: width 560 in an 800-wide window gives an area of 720 and a card of 560; in a
    // 500-wide window the area is 420, so the card is 420.
    const int width = std::max(200, std::min(m_width, area.width()));
    m_card->setFixedWidth(width);
    // Height: what the content asks for at this width, within the limits.
    const int innerWidth = width - 2 * kContentPadding;
    const int contentHeight = m_content->hasHeightForWidth() ? m_content->heightForWidth(innerWidth)
                                                             : m_content->sizeHint().height();
    int chrome = 0;
    // The header and footer are found among the card's children by their role property, and their
    // preferred heights are summed.
    for (QObject* child : m_card->children()) {
        auto* frame = qobject_cast<QFrame*>(child);
        if (frame
            && (frame->property("role") == QLatin1String("dialogHeader")
                || frame->property("role") == QLatin1String("dialogFooter")))
            chrome += frame->sizeHint().height();
    }
    // Adds the content padding above and below, plus 2 more pixels.
    const int wanted = chrome + contentHeight + 2 * kContentPadding + 2;
    // At most 820 and at most the inset window height, but at least 120. Example: chrome 120 plus
    // content 300 plus 40 plus 2 gives 462; in a 900-high window the area is 820, so the height
    // stays 462.
    const int height = std::max(120, std::min({ wanted, kMaxHeight, area.height() }));
    m_card->setFixedHeight(height);
    // Centred in the inset area. Integer division puts an odd leftover pixel on the right or
    // bottom.
    m_card->move(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2);
}

bool AppDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Keeps the overlay covering the window and the card re-centred on every window resize.
    if (watched == m_window && event->type() == QEvent::Resize) {
        setGeometry(m_window->rect());
        layoutCard();
    }
    return QWidget::eventFilter(watched, event);
}

void AppDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool dark = StudioPalette::current().isDark();
    // Paints only the semi-transparent dim layer, darker on dark palettes; the card draws itself.
    painter.fillRect(rect(), dark ? QColor(2, 5, 10, 165) : QColor(15, 23, 42, 80));
}

void AppDialog::mousePressEvent(QMouseEvent* event)
{
    // Clicks that reach the dim layer are outside the card.
    if (m_dismissible)
        closeWith();
    // Accepted even when not dismissible, so the click never reaches the window under the overlay.
    event->accept();
}

void AppDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape is consumed whether or not the dialog is dismissible, so it never reaches widgets
    // behind the dialog.
    if (event->key() == Qt::Key_Escape) {
        if (m_dismissible)
            closeWith();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

/// Waits for a dialog's `finished`, also when it comes from the dialog's destructor (a wait
/// on the signal through QCoro would be dropped with the dialog). Resumes on a clean stack.
class DialogFinished {
public:
    explicit DialogFinished(AppDialog* dialog)
        : m_dialog(dialog)
    { }
    bool await_ready() const noexcept { return false; }
    // Connects only after suspension. The slot stores the value in this awaiter, which lives in
    // the suspended coroutine's frame, then resumes the waiter through a queued call on the
    // application. The resumption therefore happens after the emit returns, even when the dialog
    // is being destroyed.
    void await_suspend(std::coroutine_handle<> waiter)
    {
        QObject::connect(m_dialog, &AppDialog::finished, m_dialog, [this, waiter](const QVariant& value) {
            m_value = value;
            QMetaObject::invokeMethod(
                qApp, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        });
    }
    // Gives an invalid QVariant when the dialog was dismissed or destroyed without a value.
    QVariant await_resume() { return std::move(m_value); }

private:
    AppDialog* m_dialog;
    QVariant m_value;
};

} // namespace

QCoro::Task<QVariant> showAppDialog(
    QWidget* host, QWidget* content, const QString& title, AppDialogOptions options)
{
    // Opened before awaiting; the dialog deletes itself after closing, so the task never owns it.
    auto* dialog = new AppDialog(host, content, title, std::move(options));
    dialog->open();
    const QVariant value = co_await DialogFinished(dialog);
    co_return value;
}

AppDialog* openConfirmDialog(QWidget* host, const QString& confirmLabel, const QString& message,
    const QString& title, ConfirmOptions options)
{
    auto* text = makeLabel(message, QStringLiteral("soft"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Cancel closes with an invalid value, and confirm closes with true as the default button. A
    // destructive confirmation uses the danger style.
    QPushButton* cancel = AppDialog::actionButton(QStringLiteral("Cancel"), QVariant());
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    QPushButton* confirm = AppDialog::actionButton(
        confirmLabel, true, options.destructive ? QStringLiteral("dangerFilled") : QStringLiteral("filled"));
    confirm->setObjectName(QStringLiteral("dialogConfirm"));
    confirm->setDefault(true);
    AppDialogOptions dialogOptions;
    dialogOptions.width = 460;
    dialogOptions.actions = { cancel, confirm };
    // Left dismissible by default, so Escape, the close button or an outside click also end it
    // with no value.
    auto* dialog = new AppDialog(host, text, title, dialogOptions);
    dialog->open();
    return dialog;
}

QCoro::Task<bool> confirmDialog(QWidget* host, const QString& confirmLabel, const QString& message,
    const QString& title, ConfirmOptions options)
{
    AppDialog* dialog = openConfirmDialog(host, confirmLabel, message, title, options);
    const QVariant value = co_await DialogFinished(dialog);
    // Only an explicit true counts. Cancel, dismissal or destruction all give false.
    co_return value.isValid() && value.toBool();
}

} // namespace Velmora
