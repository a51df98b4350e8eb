/*
 * Holds the title bar above a stacked widget and keeps one screen widget per open navigation
 * entry, keyed by entry id. showEntries deletes the screens of ids that are gone, builds screens
 * for new ids through the ScreenTable's factories and makes the last entry's screen current. build
 * turns a missing factory, a null result or a thrown exception into a notice from
 * makeFailedScreen. Each built screen has this object as its event filter, which turns paints of
 * the current screen into a deferred framePresented signal.
 */
#include "widgets/window_frame.h"

#include "widgets/about_dialog.h"
#include "widgets/layouting.h"
#include "widgets/screen_table.h"
#include "widgets/studio/basics.h"
#include "widgets/studio_menu_bar.h"
#include "widgets/title_bar.h"

#include <QEvent>
#include <QLabel>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace Velmora {

using namespace Layouting;

WindowFrame::WindowFrame(ScreenTable& screens, QWidget* parent)
    : QWidget(parent)
    , m_table(screens)
    , m_titleBar(new TitleBar(new StudioMenuBar))
    , m_stack(new QStackedWidget)
{
    setObjectName(QStringLiteral("windowFrame"));
    setProperty("role", QStringLiteral("screen"));
    setAttribute(Qt::WA_StyledBackground);
    // The stack is stretched, so it takes all the height left under the fixed-height bar.
    Column { m_titleBar, stretched(m_stack) }.attachTo(this);

    connect(menuBar(), &StudioMenuBar::aboutRequested, this, &WindowFrame::showAbout);
}

WindowFrame::~WindowFrame() = default;

StudioMenuBar* WindowFrame::menuBar() const
{
    return m_titleBar->menuBar();
}

QWidget* WindowFrame::currentScreen() const
{
    return m_stack->currentWidget();
}

void WindowFrame::showEntries(const QList<ScreenEntry>& entries)
{
    // Only ids decide what is kept: an entry whose id is still open keeps its screen and state
    // even if its position in the list changes.
    QSet<quint64> open;
    for (const ScreenEntry& entry : entries)
        open.insert(entry.id);
    // Drop the screens of entries that left, before their controllers close.
    for (auto it = m_screens.begin(); it != m_screens.end();) {
        if (!open.contains(it.key())) {
            // The QPointer is null if the screen was already deleted elsewhere; the hash entry is
            // erased either way.
            if (QWidget* screen = it.value()) {
                m_stack->removeWidget(screen);
                delete screen;
            }
            it = m_screens.erase(it);
        } else {
            ++it;
        }
    }
    for (const ScreenEntry& entry : entries) {
        if (!m_screens.contains(entry.id)) {
            QWidget* screen = build(entry);
            // The filter lets eventFilter see this screen's paints for framePresented.
            screen->installEventFilter(this);
            m_stack->addWidget(screen);
            m_screens.insert(entry.id, screen);
        }
    }
    // An empty list makes no screen current here and leaves the choice to the stack.
    if (!entries.isEmpty())
        m_stack->setCurrentWidget(m_screens.value(entries.constLast().id));
}

QWidget* WindowFrame::build(const ScreenEntry& entry)
{
    QWidget* screen = nullptr;
    QString reason;
    // An empty factory tests false, which is the case of a route with no registered screen.
    if (const ScreenFactory factory = m_table.find(entry.name)) {
        // Exceptions from a factory are caught here, so a broken screen ends as a notice instead
        // of leaving showEntries.
        try {
            screen = factory(entry);
            if (!screen)
                reason = QStringLiteral("The screen came back empty.");
        } catch (const std::exception& error) {
            reason = QString::fromUtf8(error.what());
        } catch (...) {
            reason = QStringLiteral("Unknown error.");
        }
    } else {
        reason = QStringLiteral("No screen is registered for this route.");
    }
    if (!screen) {
        qWarning(
            "Velmora: the screen of %s could not be built: %s", qPrintable(entry.name), qPrintable(reason));
        screen = makeFailedScreen(entry.name, reason);
    }
    // Notices get the name as well, so every screen is named "screen:" followed by its route.
    screen->setObjectName(QStringLiteral("screen:") + entry.name);
    return screen;
}

QWidget* WindowFrame::makeFailedScreen(const QString& route, const QString& reason)
{
    auto* screen = new QWidget;
    screen->setProperty("role", QStringLiteral("screen"));
    screen->setAttribute(Qt::WA_StyledBackground);
    screen->setProperty("failedScreen", true);
    auto* title = makeLabel(QStringLiteral("This screen could not be shown"), QStringLiteral("heading"));
    auto* detail = makeLabel(reason, QStringLiteral("muted"));
    detail->setWordWrap(true);
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* where = makeLabel(route, QStringLiteral("faint"));
    auto* card = new StudioCard;
    card->setFixedWidth(460);
    Column { title, detail, where }.spacing(8).attachTo(card);
    Column { Stretch {}, aligned(card, Qt::AlignHCenter), Stretch {} }.margins(24).attachTo(screen);
    return screen;
}

bool WindowFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Only paints of the current screen count, and m_framePending folds several paints that come
    // before the timer fires into a single signal.
    if (event->type() == QEvent::Paint && watched == m_stack->currentWidget() && !m_framePending) {
        // Report the frame once painting is over; never navigate from inside a paint.
        m_framePending = true;
        QTimer::singleShot(0, this, [this] {
            m_framePending = false;
            Q_EMIT framePresented();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void WindowFrame::showAbout()
{
    openAboutDialog(this);
}

} // namespace Velmora
