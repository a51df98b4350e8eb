#pragma once

#include "models/project.h"
#include "pages/workspace/page_status_dot.h"
#include "pages/workspace/workspace_hooks.h"
#include "widgets/studio/basics.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace Velmora {

class Spinner;
class StatusDot;
class Tag;

/// What a page card's actions menu asks the plan view to do.
enum class PageCardAction { write, moveEarlier, moveLater, remove };

/// "List features: " follows this: the paging's label, then the labels of the page's features
/// in their fixed order, joined by " · ".
QString listFeaturesSummary(const PageSpec& page);
/// The table and endpoint counts ("2 tables · 1 endpoint"), each only when not zero.
QString pageCountsLine(const PageSpec& page);
/// "Sign in with email or phone." from the options' modes.
QString signInWithLine(const AuthOptions& options);

/// One planned page in the plan grid. The card is kept while its page stays in the plan;
/// `setPage` brings its texts, tags and menu up to date in place.
class PlanPageCard : public StudioCard {
    Q_OBJECT
public:
    using ActionHandler = std::function<void(PageCardAction, const QString& pageId)>;

    PlanPageCard(SharedWorkspaceHooks hooks, ActionHandler onAction,
        std::function<void(const QString&)> onSelect, QWidget* parent = nullptr);

    /// Shows the page with its status dot; `first`/`last` say where it stands in the plan, `busy`
    /// whether something runs.
    void setPage(const PageSpec& page, PageDotState dot, bool first, bool last, bool busy);
    PageStatusDot* dot() const { return m_dot; }
    const QString& pageId() const { return m_pageId; }
    QMenu* actionsMenu() const { return m_menu; }

private:
    struct Shown {
        PageSpec page;
        PageDotState dot;
        bool first;
        bool last;
        bool busy;
        bool operator==(const Shown&) const = default;
    };
    std::optional<Shown> m_shown; // what the card shows now
    SharedWorkspaceHooks m_hooks;
    ActionHandler m_onAction;
    QString m_pageId;
    PageStatusDot* m_dot;
    QLabel* m_title;
    Tag* m_hidden;
    Tag* m_pattern;
    QToolButton* m_actions;
    QMenu* m_menu;
    std::optional<std::array<bool, 6>> m_menuKey; // what the menu was made for
    QString m_menuPage;
    QLabel* m_route;
    QLabel* m_purpose;
    QLabel* m_counts;
    QLabel* m_listFeatures;
    QLabel* m_transition;
    QLabel* m_roles;
};

/// The sign-in page's card, last in the grid: its status, "/login", the ways to sign in and
/// the options that are on.
class PlanAuthCard : public StudioCard {
    Q_OBJECT
public:
    PlanAuthCard(SharedWorkspaceHooks hooks, std::function<void()> onReset, std::function<void()> onSelect,
        QWidget* parent = nullptr);

    /// Shows the project's sign-in; `dot` is the sign-in page's status, none without one (a lock).
    void setProject(const VelmoraProject& project, std::optional<PageDotState> dot, bool busy);
    QMenu* actionsMenu() const { return m_menu; }
    PageStatusDot* dot() const { return m_dot; }

private:
    PageStatusDot* m_dot;
    QLabel* m_lock;
    QMenu* m_menu;
    QAction* m_reset;
    QLabel* m_signInWith;
    Tag* m_forgot;
    Tag* m_otp;
    Tag* m_change;
};

} // namespace Velmora
