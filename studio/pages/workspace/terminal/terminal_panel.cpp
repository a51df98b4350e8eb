/*
 * Shows the terminal controller's sessions as a row of tabs and an action strip, above a stack
 * that holds one embedded terminal for each session that has a controller. The active session's
 * terminal is shown, or an empty-text label when there is none. Controller and palette changes go
 * through scheduleRefresh, whose coalesced call later runs refresh. Refresh drops stale terminals,
 * rebuilds every tab from scratch, creates or updates each terminal, picks the shown page and then
 * sets the actions. Tabs and action buttons keep no session of their own: at click time they read
 * the active session, or their captured index or id, and call the controller.
 */
#include "pages/workspace/terminal/terminal_panel.h"

#include "controllers/terminal_controller.h"
#include "core/toasts.h"
#include "embedded_terminal.h"
#include "pages/workspace/terminal/run_status.h"
#include "themes/studio_palette.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/copy_button.h"
#include "widgets/studio/indicators.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>

namespace Velmora {

using namespace Layouting;

namespace {

// Built from the palette at each call, so a dark/light switch reaches the panel, the active tab
// and every terminal on the next paint or refresh.
TerminalTheme currentTerminalTheme()
{
    const StudioPalette& palette = StudioPalette::current();
    return tolTerminalTheme(palette.isDark() ? TerminalBrightness::Dark : TerminalBrightness::Light,
        palette.text, palette.warning);
}

/// One session's tab: its state's dot, the title (bold when active), "exit n" after a failure,
/// and a small cross that closes the session.
class SessionTab : public QWidget {
public:
    // Session data is read only once, here, so a changed session needs a new tab; rebuildTabs
    // makes new tabs on every refresh.
    SessionTab(const TerminalSession& session, bool active, std::function<void()> onSelect,
        std::function<void()> onClose, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_active(active)
        , m_onSelect(std::move(onSelect))
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(session.title);
        setFixedHeight(TerminalPanel::kHeaderHeight);
        auto* dot = new StatusDot(runStateRole(session.state), 7);
        auto* title = makeLabel(session.title, active ? QStringLiteral("strong") : QStringLiteral("soft"));
        title->setObjectName(QStringLiteral("tabTitle"));
        QLabel* exit = nullptr;
        // The exit label appears only for a failed session that has an exit code; a failure
        // without a code shows just the error dot.
        if (session.state == TerminalRunState::failed && session.exitCode) {
            exit = makeLabel(
                QStringLiteral("exit ") + QString::number(*session.exitCode), QStringLiteral("error"));
            exit->setObjectName(QStringLiteral("tabExit"));
        }
        auto* close = makeIconButton(QStringLiteral("close"), QStringLiteral("Close ") + session.title, 20);
        close->setIconSize(QSize(12, 12));
        connect(close, &QToolButton::clicked, this, [onClose = std::move(onClose)] { onClose(); });

        QList<LayoutItem> items { dot, title };
        if (exit)
            items.append(exit);
        items.append(close);
        Row(spaced(8, items)).margins(14, 0, 8, 0).attachTo(this);
    }

protected:
    // Inactive tabs paint nothing and let the header show through. The active tab takes the
    // terminal's background and a 2-pixel accent line along its bottom edge.
    void paintEvent(QPaintEvent*) override
    {
        if (!m_active)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), currentTerminalTheme().background);
        painter.fillRect(QRect(0, height() - 2, width(), 2), StudioPalette::current().accent);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Selects only on a left-button release that is still inside the tab, so pressing and
        // dragging off does not select.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onSelect();
    }

private:
    bool m_active;
    std::function<void()> m_onSelect;
};

// Header action: a 30-pixel icon button with a 16-pixel icon.
QToolButton* makeAction(const QString& icon, const QString& tooltip)
{
    auto* button = makeIconButton(icon, tooltip, 30);
    button->setIconSize(QSize(16, 16));
    return button;
}

/// A disabled action shows its icon at 35 % opacity.
void setActionEnabled(QToolButton* button, bool enabled)
{
    button->setEnabled(enabled);
    // Enabling removes the fade. Disabling adds one only if the button has no effect yet, so
    // repeated refreshes keep the existing effect.
    if (enabled) {
        button->setGraphicsEffect(nullptr);
    } else if (!button->graphicsEffect()) {
        auto* faded = new QGraphicsOpacityEffect(button);
        faded->setOpacity(0.35);
        button->setGraphicsEffect(faded);
    }
}

} // namespace

TerminalPanel::TerminalPanel(TerminalController& terminals, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_terminals(&terminals)
    , m_onClose(std::move(onClose))
    , m_header(new QWidget)
    , m_restart(makeAction(QStringLiteral("restart"), QStringLiteral("Restart")))
    , m_stop(makeAction(QStringLiteral("stop"), QStringLiteral("Stop")))
    , m_copy(new CopyButton([this] {
        // Read when the button is used: the active session's text, or an empty string when there
        // is no session or it has no controller.
        const TerminalSession* session = active();
        return session && session->controller ? session->controller->getTerminalText() : QString();
    }))
    , m_export(makeAction(QStringLiteral("download"), QStringLiteral("Export output to a file")))
    , m_clear(makeAction(QStringLiteral("eraser"), QStringLiteral("Clear")))
    , m_close(makeAction(QStringLiteral("close"), QStringLiteral("Close the terminal")))
    , m_body(new QStackedWidget)
    , m_empty(makeLabel(QStringLiteral("Nothing has run yet. Run the API or the app to see its output here."),
          QStringLiteral("muted")))
{
    // The empty label is the stack's first page and stays there; refresh switches back to it
    // whenever no active session has a terminal.
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_body->addWidget(m_empty);

    // The tab row has no margins or spacing, so tabs sit edge to edge; rebuildTabs refills
    // m_tabRow.
    auto* tabs = new QWidget;
    m_tabRow = new QHBoxLayout(tabs);
    m_tabRow->setContentsMargins(0, 0, 0, 0);
    m_tabRow->setSpacing(0);
    m_header->setFixedHeight(kHeaderHeight);
    m_header->setProperty("role", QStringLiteral("panel"));
    m_header->setAttribute(Qt::WA_StyledBackground);
    Row {
        tabs,
        Stretch {},
        m_restart,
        m_stop,
        m_copy,
        m_export,
        m_clear,
        m_close,
    }
        .spacing(2)
        .margins(0, 0, 8, 0)
        .attachTo(m_header);
    Column { m_header, makeDivider(), stretched(m_body) }.attachTo(this);

    // Restart, stop and clear act by id on whichever session is active at click time, and do
    // nothing when none is.
    connect(m_restart, &QToolButton::clicked, this, [this] {
        if (const TerminalSession* session = active())
            m_terminals->restart(session->id);
    });
    connect(m_stop, &QToolButton::clicked, this, [this] {
        if (const TerminalSession* session = active())
            m_terminals->stop(session->id);
    });
    // The toast shows only when the export reports success; a false result shows nothing.
    connect(m_export, &QToolButton::clicked, this, [this] {
        const TerminalSession* session = active();
        if (session && session->controller && session->controller->exportTerminalText())
            Toasts::success(QStringLiteral("Terminal output exported."));
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        if (const TerminalSession* session = active())
            m_terminals->clear(session->id);
    });
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    // Terminals of closed sessions go at once, while tabs, actions and the shown page wait for the
    // coalesced refresh.
    connect(&terminals, &TerminalController::panelChanged, this, [this] {
        dropClosedTerminals();
        scheduleRefresh();
    });
    // A palette change rebuilds everything, so the terminals get a fresh theme through
    // ensureTerminal.
    connect(&PaletteNotifier::instance(), &PaletteNotifier::changed, this, &TerminalPanel::scheduleRefresh);
    // The first build runs at once, so the panel is filled before it is first shown.
    refresh();
}

TerminalPanel::~TerminalPanel() = default;

TerminalSession* TerminalPanel::active() const
{
    // Null once the controller is gone, since m_terminals is a QPointer; every caller then falls
    // back to the empty state.
    return m_terminals ? m_terminals->activeSession() : nullptr;
}

EmbeddedTerminal* TerminalPanel::terminalOf(const QString& id) const
{
    // value() on an unknown id gives a null QPointer, as does a terminal already deleted, so both
    // return nullptr.
    return m_terminalWidgets.value(id).data();
}

QStringList TerminalPanel::tabTitles() const
{
    QStringList titles;
    // Each tab's accessible name is its session title, in tab order.
    for (QWidget* tab : m_tabs)
        titles.append(tab->accessibleName());
    return titles;
}

QToolButton* TerminalPanel::action(const QString& tooltip) const
{
    // Only visible buttons count. The session actions are hidden while no session is active, so
    // action("Restart") then returns nullptr, while "Close the terminal" is always found.
    for (QToolButton* button :
        { m_restart, m_stop, static_cast<QToolButton*>(m_copy), m_export, m_clear, m_close }) {
        if (button->toolTip() == tooltip && button->isVisibleTo(this))
            return button;
    }
    return nullptr;
}

bool TerminalPanel::showsEmptyText() const
{
    return m_body->currentWidget() == m_empty;
}

void TerminalPanel::scheduleRefresh()
{
    // Not now: the change may come from inside a terminal's report, while its callbacks run.
    m_refresh.schedule();
}

void TerminalPanel::dropClosedTerminals()
{
    // Keeps a terminal only while its widget exists, its session is still known, and that
    // session's controller is the one the widget was built on. A session whose controller was
    // replaced loses its old terminal here and gets a fresh one from ensureTerminal.
    for (auto it = m_terminalWidgets.begin(); it != m_terminalWidgets.end();) {
        const TerminalSession* session = m_terminals ? m_terminals->session(it.key()) : nullptr;
        EmbeddedTerminal* widget = it.value().data();
        if (widget && session && session->controller && widget->controller() == session->controller) {
            ++it;
            continue;
        }
        // Deleting null does nothing, which covers a widget already deleted through its
        // controller's destroyed signal. Erasing through the returned iterator keeps the loop
        // valid.
        delete widget;
        it = m_terminalWidgets.erase(it);
    }
}

EmbeddedTerminal* TerminalPanel::ensureTerminal(TerminalSession& session)
{
    const QString id = session.id;
    EmbeddedTerminal::Properties properties;
    properties.workingDirectory = session.workingDirectory;
    // A session that has run gets an interactive terminal.
    properties.isInteractive = session.hasRun;
    properties.theme = currentTerminalTheme();
    // The callbacks capture a guarded controller pointer and the id, not the panel or the session,
    // so a report that arrives after the controller is gone is dropped.
    QPointer<TerminalController> terminals = m_terminals;
    properties.onRunStart = [terminals, id](const CmdRunStartEvent& event) {
        if (terminals)
            terminals->onRunStart(id, event);
    };
    properties.onRunComplete = [terminals, id](const CmdRunCompleteEvent& event) {
        if (terminals)
            terminals->onRunComplete(id, event);
    };
    properties.onRunError = [terminals, id](const CmdRunErrorEvent& event) {
        if (terminals)
            terminals->onRunError(id, event);
    };

    // An existing terminal gets fresh properties on each refresh, so theme and hasRun changes
    // reach it; a widget is created only for a session that has none.
    if (EmbeddedTerminal* existing = m_terminalWidgets.value(id).data()) {
        existing->setProperties(std::move(properties));
        return existing;
    }
    auto* terminal = new EmbeddedTerminal(session.controller, std::move(properties));
    terminal->setObjectName(QStringLiteral("terminal-") + id);
    // The view paints the controller's model: it must not outlive it, whatever goes first.
    connect(session.controller, &QObject::destroyed, terminal, [terminal] { delete terminal; });
    // The stack becomes the parent. The hash holds a QPointer, so a deletion by either route nulls
    // the entry, and dropClosedTerminals then erases it.
    m_body->addWidget(terminal);
    m_terminalWidgets.insert(id, terminal);
    return terminal;
}

void TerminalPanel::refresh()
{
    // Runs first, so ensureTerminal never reuses a widget tied to an old controller.
    dropClosedTerminals();
    rebuildTabs();
    // With no controller: the empty page, and updateActions hides the session actions.
    if (!m_terminals) {
        m_body->setCurrentWidget(m_empty);
        updateActions();
        return;
    }

    QWidget* shown = m_empty;
    TerminalSession* current = active();
    // A session without a controller still gets a tab but no terminal; when it is active, the
    // empty text stays shown.
    for (const auto& session : m_terminals->sessions()) {
        if (!session->controller)
            continue;
        EmbeddedTerminal* terminal = ensureTerminal(*session);
        if (session.get() == current)
            shown = terminal;
    }
    m_body->setCurrentWidget(shown);
    updateActions();
    update();
}

void TerminalPanel::rebuildTabs()
{
    // Old tabs are hidden at once but deleted later, so a tab stays valid if this runs while one
    // of its own handlers is still executing.
    for (QWidget* tab : std::as_const(m_tabs)) {
        tab->hide();
        tab->deleteLater();
    }
    m_tabs.clear();
    if (!m_terminals)
        return;
    const TerminalSession* current = active();
    // The index is the session's position in sessions() at build time; the next rebuild replaces
    // the tab, and with it the captured index.
    int index = 0;
    for (const auto& session : m_terminals->sessions()) {
        const QString id = session->id;
        auto* tab = new SessionTab(
            *session, session.get() == current,
            [this, index] {
                if (m_terminals)
                    m_terminals->setActive(index);
            },
            [this, id] {
                if (m_terminals)
                    m_terminals->closeSession(id);
            });
        m_tabRow->addWidget(tab);
        tab->show(); // now, not on the layout's queued show: the row never lacks a tab
        m_tabs.append(tab);
        ++index;
    }
}

void TerminalPanel::updateActions()
{
    const TerminalSession* session = active();
    // The close action is not in this list, so it stays visible even with no session.
    for (QToolButton* button : { m_restart, m_stop, static_cast<QToolButton*>(m_copy), m_export, m_clear })
        button->setVisible(session != nullptr);
    if (!session)
        return;
    // Restart needs a command; stop is enabled only while the session is starting or running.
    setActionEnabled(m_restart, session->command.has_value());
    setActionEnabled(
        m_stop, session->state == TerminalRunState::starting || session->state == TerminalRunState::running);
}

void TerminalPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The whole panel takes the terminal background, so areas the terminal does not cover match
    // it.
    painter.fillRect(rect(), currentTerminalTheme().background);
}

} // namespace Velmora
