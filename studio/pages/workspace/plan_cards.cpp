/*
 * Builds the plan view's cards, one per planned page and one for authentication, together with
 * text helpers that summarise a page. PlanPageCard creates its labels once, and setPage() refills
 * them. It returns early when nothing it shows has changed, and rebuilds its actions menu only
 * when the inputs that shape the menu change. Menu items report back through the action handler,
 * or through the shared hooks with the page id bound in. PlanAuthCard builds a fixed menu and
 * refreshes its dot, sign-in line and option tags from the project in setProject().
 */
#include "pages/workspace/plan_cards.h"

#include "pages/workspace/flow_layout.h"
#include "themes/studio_icons.h"
#include "themes/studio_palette.h"
#include "widgets/layouting.h"
#include "widgets/studio/indicators.h"
#include "widgets/studio/tag.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace Velmora {

using namespace Layouting;

namespace {

// Adds an "s" unless the count is one: 1 table, 0 tables, 3 endpoints.
QString counted(qsizetype count, const QString& noun)
{
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

QLabel* wrappedLabel(const QString& role)
{
    auto* label = makeLabel({}, role);
    label->setWordWrap(true);
    return label;
}

QAction* menuAction(QMenu* menu, const QString& text, bool enabled, const QString& tooltip = {})
{
    QAction* action = menu->addAction(text);
    action->setEnabled(enabled);
    if (!tooltip.isEmpty())
        action->setToolTip(tooltip);
    return action;
}

// InstantPopup opens the menu on a press anywhere on the button, with no separate arrow part.
QToolButton* menuButton(QMenu* menu, const QString& tooltip, const QString& name)
{
    QToolButton* button = makeIconButton(QStringLiteral("more"), tooltip, 28);
    button->setObjectName(name);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    return button;
}

// QMenu hides action tooltips by default, so they are turned on here for the tooltips that
// menuAction sets.
QMenu* newActionsMenu(QWidget* owner)
{
    auto* menu = new QMenu(owner);
    menu->setToolTipsVisible(true);
    return menu;
}

} // namespace

QString listFeaturesSummary(const PageSpec& page)
{
    // The paging mode always comes first, then each chosen feature in the order enumValues yields,
    // not the order the page stores them in.
    QStringList parts { enumLabel(page.paging) };
    for (ListFeature feature : enumValues<ListFeature>()) {
        if (page.listFeatures.contains(feature))
            parts.append(enumLabel(feature));
    }
    return parts.join(QStringLiteral(" · "));
}

QString pageCountsLine(const PageSpec& page)
{
    // Empty parts are left out: 2 tables and 1 endpoint give "2 tables · 1 endpoint", and a page
    // with neither gives an empty line, which setPage hides.
    QStringList parts;
    if (!page.tables.isEmpty())
        parts.append(counted(page.tables.size(), QStringLiteral("table")));
    if (!page.endpoints.isEmpty())
        parts.append(counted(page.endpoints.size(), QStringLiteral("endpoint")));
    return parts.join(QStringLiteral(" · "));
}

QString signInWithLine(const AuthOptions& options)
{
    QStringList modes;
    // Each mode's label is lowercased and the modes are joined with "or" into a single sentence.
    for (LoginWith mode : options.modes())
        modes.append(enumLabel(mode).toLower());
    return QStringLiteral("Sign in with ") + modes.join(QStringLiteral(" or ")) + QLatin1Char('.');
}

PlanPageCard::PlanPageCard(SharedWorkspaceHooks hooks, ActionHandler onAction,
    std::function<void(const QString&)> onSelect, QWidget* parent)
    : StudioCard(parent)
    , m_hooks(std::move(hooks))
    , m_onAction(std::move(onAction))
    , m_dot(new PageStatusDot)
    , m_title(makeLabel({}, QStringLiteral("strong")))
    , m_hidden(new Tag(QStringLiteral("hidden")))
    , m_pattern(new Tag(QString()))
    , m_menu(newActionsMenu(this))
    , m_route(makeLabel({}, QStringLiteral("accent")))
    , m_purpose(wrappedLabel(QStringLiteral("soft")))
    , m_counts(makeLabel({}, QStringLiteral("muted")))
    , m_listFeatures(wrappedLabel(QStringLiteral("muted")))
    , m_transition(makeLabel({}, QStringLiteral("muted")))
    , m_roles(makeLabel({}, QStringLiteral("muted")))
{
    setObjectName(QStringLiteral("planPageCard"));
    setPadding(0);
    m_actions = menuButton(m_menu, QStringLiteral("Page actions"), QStringLiteral("pageActions"));
    m_title->setObjectName(QStringLiteral("pageCardTitle"));
    m_route->setObjectName(QStringLiteral("pageCardRoute"));
    m_purpose->setObjectName(QStringLiteral("pageCardPurpose"));
    m_counts->setObjectName(QStringLiteral("pageCardCounts"));
    m_listFeatures->setObjectName(QStringLiteral("pageCardListFeatures"));
    m_transition->setObjectName(QStringLiteral("pageCardTransition"));
    m_roles->setObjectName(QStringLiteral("pageCardRoles"));
    m_hidden->setObjectName(QStringLiteral("pageCardHidden"));
    m_pattern->setObjectName(QStringLiteral("pageCardPattern"));
    // Narrow grids cut long lines rather than widen the card.
    m_title->setMinimumWidth(40);
    for (QLabel* label : { m_route, m_counts, m_transition, m_roles })
        label->setMinimumWidth(1);
    // Caps the purpose at two lines plus two pixels of slack; longer text is cut, and the tooltip
    // keeps the whole purpose.
    m_purpose->setMaximumHeight(m_purpose->fontMetrics().lineSpacing() * 2 + 2);
    m_purpose->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Column {
        Row { m_dot, stretched(m_title), m_hidden, m_pattern, m_actions }.spacing(8),
        m_route,
        m_purpose,
        m_counts,
        m_listFeatures,
        m_transition,
        m_roles,
        Stretch {},
    }
        .spacing(6)
        .margins(16)
        .attachTo(this);
    // m_pageId is read when the tap happens, so after setPage switches the card to another page, a
    // tap selects the new page.
    setOnTap([this, onSelect = std::move(onSelect)] { onSelect(m_pageId); });
}

void PlanPageCard::setPage(const PageSpec& page, PageDotState dot, bool first, bool last, bool busy)
{
    // Most refreshes change one page of many: the others are left as they are.
    const Shown shown { page, dot, first, last, busy };
    // Shown holds every input, so a change of position or of busy alone still refreshes the card.
    if (m_shown == shown)
        return;
    m_shown = shown;
    m_pageId = page.id;
    m_dot->setState(dot);
    m_title->setText(page.title);
    m_title->setToolTip(page.title);
    m_hidden->setVisible(!page.showInMenu);
    // A custom page shows no type tag.
    m_pattern->setVisible(page.pattern != PagePattern::custom);
    m_pattern->setText(enumLabel(page.pattern));
    m_route->setText(page.route);
    m_purpose->setText(page.purpose);
    m_purpose->setToolTip(page.purpose);
    m_purpose->setVisible(!page.purpose.isEmpty());
    const QString counts = pageCountsLine(page);
    m_counts->setText(counts);
    m_counts->setVisible(!counts.isEmpty());
    const bool list = page.pattern == PagePattern::list;
    m_listFeatures->setVisible(list);
    // The summary is only built for list pages; for any other page the label is hidden and its old
    // text is not updated.
    if (list) {
        const QString summary = listFeaturesSummary(page);
        m_listFeatures->setText(QStringLiteral("List features: ") + summary);
        m_listFeatures->setToolTip(summary);
    }
    m_transition->setVisible(page.transition.has_value());
    if (page.transition)
        m_transition->setText(QStringLiteral("Comes on screen: ") + enumLabel(*page.transition));
    m_roles->setVisible(!page.roles.isEmpty());
    m_roles->setText(page.roles.join(QStringLiteral(", ")));

    // The menu is only remade when its items change, so an open menu survives other updates.
    const bool written = page.status == PageStatus::generated;
    // Busy enables or disables most items, so toggling it alone rebuilds the menu, as does a page
    // becoming written, listed, first, last or the sign-in page.
    const std::array<bool, 6> menuKey { written, list, first, last, busy, page.isSignIn() };
    if (m_menuKey == menuKey && m_menuPage == page.id)
        return;
    m_menuKey = menuKey;
    m_menuPage = page.id;
    m_menu->clear();
    const QString id = page.id;
    // Each item captures the page id by value, so it reports the page it was built for.
    const auto wire = [this, id](QAction* action, PageCardAction what) {
        connect(action, &QAction::triggered, this, [this, id, what] { m_onAction(what, id); });
    };
    wire(menuAction(
             m_menu, written ? QStringLiteral("Rewrite with AI") : QStringLiteral("Write with AI"), !busy),
        PageCardAction::write);
    // A missing hook stays an empty function rather than a wrapper that would call nothing, and
    // addHookAction receives it that way.
    const auto withPage = [id](const std::function<void(const QString&)>& hook) -> std::function<void()> {
        if (!hook)
            return {};
        return [hook, id] { hook(id); };
    };
    addHookAction(m_menu, QStringLiteral("Edit details"), QStringLiteral("Editing a page's details"),
        withPage(m_hooks->pageDetails));
    if (list) {
        addHookAction(m_menu, QStringLiteral("List features"), QStringLiteral("The list features dialog"),
            withPage(m_hooks->listFeatures), !busy);
    }
    addHookAction(m_menu, QStringLiteral("Page transition"), QStringLiteral("The page transition dialog"),
        withPage(m_hooks->pageTransition));
    // The first page gets no "Move earlier" and the last no "Move later"; a page that is both gets
    // neither.
    if (!first)
        wire(menuAction(m_menu, QStringLiteral("Move earlier"), !busy), PageCardAction::moveEarlier);
    if (!last)
        wire(menuAction(m_menu, QStringLiteral("Move later"), !busy), PageCardAction::moveLater);
    m_menu->addSeparator();
    // Delete is placed after a separator, apart from the other actions.
    wire(menuAction(m_menu, QStringLiteral("Delete page"), !busy), PageCardAction::remove);
}

PlanAuthCard::PlanAuthCard(SharedWorkspaceHooks hooks, std::function<void()> onReset,
    std::function<void()> onSelect, QWidget* parent)
    : StudioCard(parent)
    , m_dot(new PageStatusDot)
    , m_lock(new QLabel)
    , m_menu(newActionsMenu(this))
    , m_signInWith(wrappedLabel(QStringLiteral("soft")))
    , m_forgot(new Tag(QStringLiteral("Forgot password")))
    , m_otp(new Tag(QStringLiteral("One-time codes")))
    , m_change(new Tag(QStringLiteral("Change password")))
{
    setObjectName(QStringLiteral("planAuthCard"));
    setPadding(0);
    m_lock->setPixmap(StudioIcons::pixmap(
        QStringLiteral("lock"), StudioPalette::current().muted, PageStatusDot::kSize, devicePixelRatioF()));
    m_lock->setToolTip(QStringLiteral("No sign-in page"));
    // The auth hooks are passed as they are, with no id bound, because there is a single
    // authentication card.
    addHookAction(m_menu, QStringLiteral("Authentication options"),
        QStringLiteral("The authentication options dialog"), hooks->authOptions);
    addHookAction(m_menu, QStringLiteral("Sign-in layout"), QStringLiteral("The sign-in layout dialog"),
        hooks->signInLayout);
    m_menu->addSeparator();
    // The reset action is kept in a member so setProject can disable it while busy.
    m_reset = menuAction(m_menu, QStringLiteral("Reset to the default"), true);
    connect(m_reset, &QAction::triggered, this, [onReset = std::move(onReset)] { onReset(); });
    m_signInWith->setObjectName(QStringLiteral("authCardSignInWith"));
    auto* title = makeLabel(QStringLiteral("Authentication"), QStringLiteral("strong"));
    auto* options = new FlowLayout(6, 6);
    for (Tag* tag : { m_forgot, m_otp, m_change })
        options->addWidget(tag);
    Column {
        Row { m_dot, m_lock, stretched(title),
            menuButton(m_menu, QStringLiteral("Authentication actions"), QStringLiteral("authActions")) }
            .spacing(8),
        makeLabel(QStringLiteral("/login"), QStringLiteral("accent")),
        m_signInWith,
        options,
        Stretch {},
    }
        .spacing(6)
        .margins(16)
        .attachTo(this);
    setOnTap(std::move(onSelect));
}

void PlanAuthCard::setProject(const VelmoraProject& project, std::optional<PageDotState> dot, bool busy)
{
    // With no dot state, the lock icon takes the dot's place, and its tooltip says there is no
    // sign-in page.
    m_dot->setVisible(dot.has_value());
    m_lock->setVisible(!dot);
    if (dot)
        m_dot->setState(*dot);
    // Texts and tags are rewritten on every call; unlike PlanPageCard, there is no early return
    // when nothing changed.
    m_signInWith->setText(signInWithLine(project.authOptions));
    m_forgot->setVisible(project.authOptions.forgotPassword);
    m_otp->setVisible(project.authOptions.otpLogin);
    m_change->setVisible(project.authOptions.changePassword);
    m_reset->setEnabled(!busy);
}

} // namespace Velmora
