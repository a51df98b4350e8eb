#pragma once

#include "core/observable.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace Velmora {

class CopyButton;
class EmbeddedTerminal;
class TerminalController;
struct TerminalSession;

/// The terminal panel of the workspace: a header with one tab per session and the actions for
/// the active one, above the sessions' terminals (all alive, the active one shown).
///
/// It follows the controller's `panelChanged`: tabs, actions and terminals are rebuilt on the
/// next turn of the event loop (never inside a terminal's own report). A closed session's
/// terminal goes at once. The close action runs what the workspace gives (hideTerminal).
class TerminalPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 44;

    TerminalPanel(TerminalController& terminals, std::function<void()> onClose, QWidget* parent = nullptr);
    ~TerminalPanel() override;

    /// The terminal of a session, once the panel has built it.
    EmbeddedTerminal* terminalOf(const QString& id) const;
    /// The tab buttons' texts and the action tooltips, for tests and tools.
    QStringList tabTitles() const;
    QToolButton* action(const QString& tooltip) const;
    bool showsEmptyText() const;

    /// Rebuilds now instead of on the next turn of the event loop.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRefresh();
    void dropClosedTerminals();
    void rebuildTabs();
    void updateActions();
    EmbeddedTerminal* ensureTerminal(TerminalSession& session);
    TerminalSession* active() const;

    QPointer<TerminalController> m_terminals; // lives for the studio; guarded for tools and tests
    std::function<void()> m_onClose;
    QWidget* m_header;
    QHBoxLayout* m_tabRow;
    QList<QWidget*> m_tabs;
    QToolButton* m_restart;
    QToolButton* m_stop;
    CopyButton* m_copy;
    QToolButton* m_export;
    QToolButton* m_clear;
    QToolButton* m_close;
    QStackedWidget* m_body;
    QLabel* m_empty;
    QHash<QString, QPointer<EmbeddedTerminal>> m_terminalWidgets;
    CoalescedCall m_refresh { this, [this] { refresh(); } };
};

} // namespace Velmora
