/*
 * Builds the Plan stage as a stacked layout holding the scrolled plan page and the build progress,
 * and keeps it in step with the workspace. The constructor calls `refresh` once; after that,
 * workspace, review and check signals only schedule the coalesced `m_refresh`. `refresh` sets the
 * texts, visibility and enabled state of the buttons and cards, then calls `syncCards`.
 * `syncCards` keeps page cards keyed by page id, makes at most `kCardsPerTurn` new ones per pass
 * and calls `layoutGrid` only when the order or the item count changed. `plan`, `deletePage` and
 * `resetSignIn` ask through `confirm` first and check a `QPointer` to the view before going on.
 */
#include "pages/workspace/plan_view.h"

#include "controllers/workspace_controller.h"
#include "core/detach.h"
#include "pages/workspace/app_change_prompt.h"
#include "pages/workspace/build_progress.h"
#include "pages/workspace/flow_layout.h"
#include "pages/workspace/page_dialogs.h"
#include "pages/workspace/plan_cards.h"
#include "widgets/app_dialog.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/indicators.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>

#include <algorithm>

namespace Velmora {

using namespace Layouting;

namespace {

// Adds "s" unless the count is exactly 1, so 0 gives "0 pages", 1 gives "1 page" and 3 gives "3
// pages".
QString plural(qsizetype count, const QString& noun)
{
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

// Adding one gap lets the last column go without a trailing gap: width 614 gives 628 / 314 = 2,
// width 613 gives 627 / 314 = 1 (integer division), and 1242 or more gives 4. A width of 0 gives
// 14 / 314 = 0, which the clamp raises to 1.
int PlanView::columnsFor(int width)
{
    return std::clamp((width + kCardGap) / kCardStep, 1, 4);
}

// Null hooks are replaced by an empty `WorkspaceHooks`, so `m_hooks` is never null and later code
// can dereference it. `m_workspace` is a `QPointer`, which is why the handlers test it before use.
PlanView::PlanView(WorkspaceController& workspace, SharedWorkspaceHooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_hooks(hooks ? std::move(hooks) : std::make_shared<const WorkspaceHooks>())
    , m_stack(new QStackedLayout(this))
    , m_page(new QWidget)
    , m_progress(new BuildProgress(workspace))
    , m_subtitle(makeLabel({}, QStringLiteral("muted")))
    , m_appSettings(makeButton(QStringLiteral("App settings"), {}, QStringLiteral("settings")))
    , m_appTheme(makeButton(QStringLiteral("App theme"), {}, QStringLiteral("sun")))
    , m_appLayout(makeButton(QStringLiteral("App layout"), {}, QStringLiteral("monitor")))
    , m_addPage(makeButton(QStringLiteral("Add page"), {}, QStringLiteral("plus")))
    , m_planButton(makeButton(QStringLiteral("Plan the pages"), {}, QStringLiteral("sparkle")))
    , m_writeAll(makeButton({}, QStringLiteral("filled"), QStringLiteral("bolt")))
    , m_baseCard(new StudioCard)
    , m_baseBusyLabel(makeLabel({}, QStringLiteral("muted")))
    , m_baseText(makeWrappedLabel({}, QStringLiteral("soft")))
    , m_goToData(
          makeButton(QStringLiteral("Go to Data"), QStringLiteral("filled"), QStringLiteral("database")))
    , m_buildApp(
          makeButton(QStringLiteral("Build the app"), QStringLiteral("filled"), QStringLiteral("bolt")))
    , m_emptyCard(new StudioCard)
    , m_emptyPlan(
          makeButton(QStringLiteral("Plan the pages"), QStringLiteral("filled"), QStringLiteral("sparkle")))
    , m_appChange(new AppChangePrompt(workspace))
    , m_grid(new QWidget)
    , m_gridLayout(new QGridLayout(m_grid))
{
    setObjectName(QStringLiteral("planView"));
    m_subtitle->setObjectName(QStringLiteral("planSubtitle"));
    m_planButton->setObjectName(QStringLiteral("planButton"));
    m_writeAll->setObjectName(QStringLiteral("writeAllButton"));
    m_addPage->setObjectName(QStringLiteral("addPageButton"));
    m_appSettings->setObjectName(QStringLiteral("appSettingsButton"));
    m_appTheme->setObjectName(QStringLiteral("appThemeButton"));
    m_appLayout->setObjectName(QStringLiteral("appLayoutButton"));
    m_baseCard->setObjectName(QStringLiteral("baseAppCard"));
    m_baseText->setObjectName(QStringLiteral("baseAppText"));
    m_baseBusyLabel->setObjectName(QStringLiteral("baseAppRunning"));
    m_goToData->setObjectName(QStringLiteral("goToDataButton"));
    m_buildApp->setObjectName(QStringLiteral("buildAppButton"));
    m_emptyCard->setObjectName(QStringLiteral("emptyPlanCard"));
    m_emptyPlan->setObjectName(QStringLiteral("emptyPlanButton"));
    m_grid->setObjectName(QStringLiteral("planGrid"));

    // The base-app card: building, or what building makes and the button that starts it.
    m_baseBusy = Row { new Spinner(18),
        makeLabel(QStringLiteral("Building the app"), QStringLiteral("strong")), m_baseBusyLabel,
        Stretch {} }.spacing(10)
                     .emerge();
    auto* baseTitle = makeLabel(QStringLiteral("The base app is not created yet"), QStringLiteral("heading"));
    m_baseIdle = Column {
        baseTitle,
        m_baseText,
        Space { 6 },
        Row { m_goToData, m_buildApp, Stretch {} },
    }
                     .spacing(8)
                     .emerge();
    // The card's own padding is zero because the column's 22-pixel margins supply the inner space.
    m_baseCard->setPadding(0);
    Column { m_baseBusy, m_baseIdle }.margins(22).attachTo(m_baseCard);

    m_emptyCard->setPadding(0);
    Column {
        makeLabel(QStringLiteral("No pages planned yet"), QStringLiteral("heading")),
        makeWrappedLabel(
            QStringLiteral(
                "The AI proposes pages with routes, tables and endpoints. You can rename, reorder or "
                "remove them before any code is written."),
            QStringLiteral("soft")),
        Space { 6 },
        Row { m_emptyPlan, Stretch {} },
    }
        .spacing(8)
        .margins(22)
        .attachTo(m_emptyCard);

    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    // The same `kCardGap` enters `columnsFor`, so the column count and the layout's spacing use
    // one gap value.
    m_gridLayout->setHorizontalSpacing(kCardGap);
    m_gridLayout->setVerticalSpacing(kCardGap);
    // The filter lets `eventFilter` see the grid's resizes and rebuild the grid when the column
    // count changes.
    m_grid->installEventFilter(this);

    // The buttons wrap rather than hold the page wider than the window.
    auto* buttons = new QWidget;
    auto* buttonFlow = new FlowLayout(8, 8, buttons);
    for (QPushButton* button :
        { m_appSettings, m_appTheme, m_appLayout, m_addPage, m_planButton, m_writeAll })
        buttonFlow->addWidget(button);

    auto* content = new QWidget;
    Column {
        makeLabel(QStringLiteral("App Plan & Design"), QStringLiteral("title")),
        Space { 4 },
        m_subtitle,
        Space { 16 },
        buttons,
        Space { 18 },
        m_appChange,
        m_baseCard,
        m_emptyCard,
        m_grid,
        Stretch {},
    }
        .margins(28, 24, 28, 28)
        .attachTo(content);
    Column { makeVerticalScroll(content) }.attachTo(m_page);

    m_stack->setContentsMargins(0, 0, 0, 0);
    // The plan page and the progress are both in the stack; `refresh` chooses between them with
    // `setCurrentWidget`.
    m_stack->addWidget(m_page);
    m_stack->addWidget(m_progress);

    // The task is handed to `detach` rather than awaited, so the click handler returns at once.
    connect(m_planButton, &QPushButton::clicked, this, [this] { detach(plan()); });
    connect(m_emptyPlan, &QPushButton::clicked, this, [this] { detach(plan()); });
    // The controller is checked on each click because the `QPointer` becomes null if it is
    // destroyed.
    connect(m_writeAll, &QPushButton::clicked, this, [this] {
        if (m_workspace)
            detach(m_workspace->generateAll());
    });
    connect(m_buildApp, &QPushButton::clicked, this, [this] {
        if (m_workspace)
            detach(m_workspace->buildApp());
    });
    connect(m_goToData, &QPushButton::clicked, this, [this] {
        if (m_workspace)
            m_workspace->showSchema();
    });
    connect(m_addPage, &QPushButton::clicked, this, [this] {
        // The signal is emitted even when no add-page hook is set; only the dialog depends on the
        // hook.
        Q_EMIT addPageRequested();
        if (m_hooks->addPageDialog)
            m_hooks->addPageDialog();
    });
    connect(m_appSettings, &QPushButton::clicked, this, [this] {
        if (m_hooks->appSettings)
            m_hooks->appSettings();
    });
    connect(m_appTheme, &QPushButton::clicked, this, [this] {
        if (m_hooks->appTheme)
            m_hooks->appTheme();
    });
    connect(m_appLayout, &QPushButton::clicked, this, [this] {
        if (m_hooks->appLayout)
            m_hooks->appLayout();
    });

    // All five connections only schedule `m_refresh`, so several changes in one turn lead to one
    // refresh.
    connect(&workspace, &WorkspaceController::revisionChanged, this, [this] { m_refresh.schedule(); });
    connect(&workspace, &WorkspaceController::busyChanged, this, [this] { m_refresh.schedule(); });
    connect(&workspace, &WorkspaceController::runChanged, this, [this] { m_refresh.schedule(); });
    // Status dots follow the pending edit and the last check.
    connect(&workspace.review(), &ReviewState::changed, this, [this] { m_refresh.schedule(); });
    connect(&workspace.check(), &CheckState::changed, this, [this] { m_refresh.schedule(); });
    // This first refresh runs at once, so the view shows the project's state before any signal
    // arrives.
    refresh();
}

void PlanView::setHooks(SharedWorkspaceHooks hooks)
{
    // Cards keep the hooks they were built with, so every card and the auth card are deleted.
    // Clearing `m_order` makes the order differ on the next `syncCards`, so the grid is laid out
    // again while the cards are rebuilt in batches.
    m_hooks = hooks ? std::move(hooks) : std::make_shared<const WorkspaceHooks>();
    // Cards made from here on get the new hooks; the ones there now are made again.
    qDeleteAll(m_cards);
    m_cards.clear();
    delete m_authCard;
    m_authCard = nullptr;
    m_order.clear();
    refresh();
}

QList<PlanPageCard*> PlanView::cards() const
{
    // Every id in `m_order` has a card, because `syncCards` cuts the order at the first page
    // without one, so the list has no null entries.
    QList<PlanPageCard*> ordered;
    for (const QString& id : m_order)
        ordered.append(m_cards.value(id));
    return ordered;
}

bool PlanView::showsProgress() const
{
    return m_stack->currentWidget() == m_progress;
}

void PlanView::refresh()
{
    // With the controller gone, nothing changes and the widgets keep their last state.
    if (!m_workspace)
        return;
    const WorkspaceController& workspace = *m_workspace;
    const VelmoraProject& project = workspace.project();
    // The progress stays in front for as long as the workspace reports a run, whatever else the
    // project shows.
    m_stack->setCurrentWidget(workspace.run() ? static_cast<QWidget*>(m_progress) : m_page);

    const bool busy = workspace.isBusy();
    const bool hasPages = !project.pages.isEmpty();
    const bool scaffolded = project.scaffolded;
    m_subtitle->setText(hasPages
            ? QString::number(project.pages.size()) + QStringLiteral(" pages from ")
                + QString::number(project.tables.size())
                + QStringLiteral(" tables. Order sets the menu order.")
            : QStringLiteral("The AI plans the pages from your tables and description."));

    // A button is enabled only when nothing runs and its hook is set; the tooltip names the
    // missing dialog and is cleared once the hook exists.
    const auto offer = [busy](QPushButton* button, const std::function<void()>& hook, const QString& what) {
        button->setEnabled(!busy && bool(hook));
        button->setToolTip(hook ? QString() : notYetTooltip(what));
    };
    offer(m_appSettings, m_hooks->appSettings, QStringLiteral("The app settings dialog"));
    offer(m_appTheme, m_hooks->appTheme, QStringLiteral("The app theme dialog"));
    offer(m_appLayout, m_hooks->appLayout, QStringLiteral("The app layout dialog"));
    // Add page gets the same tooltip and enabled rules but is also hidden until the base app is
    // scaffolded.
    m_addPage->setToolTip(
        m_hooks->addPageDialog ? QString() : notYetTooltip(QStringLiteral("The add-page dialog")));
    m_addPage->setVisible(scaffolded);
    m_addPage->setEnabled(!busy && bool(m_hooks->addPageDialog));
    m_planButton->setVisible(scaffolded);
    m_planButton->setEnabled(!busy);
    m_planButton->setText(hasPages ? QStringLiteral("Re-plan with AI") : QStringLiteral("Plan the pages"));
    // The bool adds 0 or 1, counting code pages whose status is not `generated`; with 2 such pages
    // the button reads "Write 2 pages", and with none it is hidden.
    qsizetype unwritten = 0;
    for (const PageSpec* page : project.codePages())
        unwritten += page->status != PageStatus::generated;
    m_writeAll->setVisible(scaffolded && unwritten > 0);
    m_writeAll->setEnabled(!busy);
    m_writeAll->setText(QStringLiteral("Write ") + plural(unwritten, QStringLiteral("page")));

    // The base-app card shows only before the scaffold; after it, the empty card, the grid and the
    // change prompt take over.
    m_baseCard->setVisible(!scaffolded);
    m_baseBusy->setVisible(busy);
    m_baseIdle->setVisible(!busy);
    m_baseBusyLabel->setText(workspace.busy());
    const bool tables = !project.tables.isEmpty();
    m_baseText->setText(tables
            ? QStringLiteral("The base app (npm install, flutter create, the app shell, pub get) "
                             "and the page plan, then every page written at once.")
            : QStringLiteral("Apply a schema first. The base app is created as soon as there "
                             "are tables."));
    // Without tables only Go to Data shows; with tables only Build the app shows.
    m_goToData->setVisible(!tables);
    m_buildApp->setVisible(tables);

    // Once scaffolded, exactly one of the empty card and the grid shows, and the change prompt
    // goes with the grid.
    m_emptyCard->setVisible(scaffolded && !hasPages);
    m_emptyPlan->setEnabled(!busy);
    m_grid->setVisible(scaffolded && hasPages);
    m_appChange->setVisible(scaffolded && hasPages);
    syncCards(busy);
}

void PlanView::syncCards(bool busy)
{
    const WorkspaceController& workspace = *m_workspace;
    const VelmoraProject& project = workspace.project();
    // The order and the planned set are filled only while the grid shows, so a hidden grid deletes
    // every page card in the loop below.
    const bool showGrid = project.scaffolded && !project.pages.isEmpty();
    QStringList order;
    QSet<QString> planned;
    if (showGrid) {
        for (const PageSpec& page : project.pages) {
            order.append(page.id);
            planned.insert(page.id);
        }
    }
    // Cards of pages that left the plan go; the others stay and are updated in place.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!planned.contains(it.key())) {
            delete it.value();
            // `erase` returns the next iterator, which keeps the loop valid while entries are
            // removed.
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    const auto select = [this](const QString& id) {
        if (m_workspace)
            m_workspace->selectPage(id);
    };
    // Moves pass -1 or +1 to the controller. Remove goes through `deletePage`, so it asks first
    // and skips the sign-in page.
    const auto act = [this](PageCardAction action, const QString& id) {
        if (!m_workspace)
            return;
        switch (action) {
        case PageCardAction::write:
            detach(m_workspace->generatePage(id));
            break;
        case PageCardAction::moveEarlier:
            detach(m_workspace->movePage(id, -1));
            break;
        case PageCardAction::moveLater:
            detach(m_workspace->movePage(id, 1));
            break;
        case PageCardAction::remove:
            detach(deletePage(id));
            break;
        }
    };
    const std::optional<PendingEdit>& edit = workspace.pendingEdit();
    const QHash<QString, WorkspaceController::PageProblems>& problems = workspace.problemsByPage();
    // Pages with no entry in `problems` get default-constructed counts; the pending edit only
    // marks the page whose id it names.
    const auto dotOf = [&](const PageSpec& page) {
        const WorkspaceController::PageProblems counts = problems.value(page.id);
        return PageStatusDot::stateOf(
            page.status, edit && edit->id == page.id, counts.errors, counts.problems);
    };
    // A big plan gets its cards a batch per turn of the event loop, top first, so the first
    // frame does not wait for cards far below the fold.
    int made = 0;
    qsizetype shown = order.size();
    for (qsizetype i = 0; i < order.size(); ++i) {
        // `operator[]` inserts a null entry for a new id; when the batch is full, that entry is
        // removed again so `m_cards` never keeps a null card. With 30 new pages and 12 per turn,
        // passes make 12, 12 and then 6 cards.
        PlanPageCard*& card = m_cards[order[i]];
        if (!card) {
            if (made == kCardsPerTurn) {
                m_cards.remove(order[i]);
                shown = i;
                break;
            }
            card = new PlanPageCard(m_hooks, act, select, m_grid);
            ++made;
        }
        // `first` and `last` use the full order's size, so `last` is true only for the plan's real
        // last page, even during batching.
        card->setPage(project.pages[i], dotOf(project.pages[i]), i == 0, i == order.size() - 1, busy);
    }
    // The order is cut to the cards made so far, and another refresh is scheduled to make the next
    // batch.
    if (shown < order.size()) {
        order.resize(shown);
        m_refresh.schedule();
    }

    // The authentication card comes last, with a lock while the app has no sign-in page.
    const bool auth = showGrid;
    // The auth card follows the grid: it is made once when the grid appears and deleted when the
    // grid hides. Its select handler does nothing while the project has no sign-in page.
    if (auth && !m_authCard) {
        m_authCard = new PlanAuthCard(
            m_hooks, [this] { detach(resetSignIn()); },
            [this] {
                if (m_workspace && m_workspace->project().signIn)
                    m_workspace->selectPage(m_workspace->project().signIn->id);
            },
            m_grid);
    } else if (!auth && m_authCard) {
        delete m_authCard;
        m_authCard = nullptr;
    }
    if (m_authCard)
        m_authCard->setProject(
            project, project.signIn ? std::optional(dotOf(*project.signIn)) : std::nullopt, busy);

    // The grid is rebuilt only when the order changed or the layout holds a different number of
    // items than the cards plus the auth card, for example right after the auth card is made.
    // Otherwise the cards are updated in place and keep their cells.
    const bool moved = order != m_order;
    m_order = order;
    if (moved || m_gridLayout->count() != m_order.size() + (m_authCard ? 1 : 0))
        layoutGrid();
}

void PlanView::layoutGrid()
{
    // Cards are placed row by row with the auth card last: with 3 columns, the fifth item (index
    // 4) goes to row 1, column 1.
    const int columns = columnsFor(m_grid->width());
    m_columns = columns;
    while (m_gridLayout->count() > 0)
        m_gridLayout->takeAt(0);
    QList<QWidget*> items;
    for (const QString& id : m_order)
        items.append(m_cards.value(id));
    if (m_authCard)
        items.append(m_authCard);
    for (qsizetype i = 0; i < items.size(); ++i)
        m_gridLayout->addWidget(items[i], int(i / columns), int(i % columns));
    // The used columns stretch evenly and the rest of the four get no stretch, so going from 4
    // columns to 2 leaves no empty stretched columns.
    for (int column = 0; column < 4; ++column)
        m_gridLayout->setColumnStretch(column, column < columns ? 1 : 0);
}

bool PlanView::eventFilter(QObject* watched, QEvent* event)
{
    // The grid is rebuilt only when a resize crosses a column boundary, not on every resize; the
    // event is still passed on.
    if (watched == m_grid && event->type() == QEvent::Resize && columnsFor(m_grid->width()) != m_columns)
        layoutGrid();
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<bool> PlanView::confirm(QString title, QString message, QString confirmLabel, bool destructive)
{
    // An injected confirmation replaces the dialog when one is set.
    if (m_confirm)
        co_return co_await m_confirm(title, message, confirmLabel, destructive);
    co_return co_await confirmDialog(this, confirmLabel, message, title, ConfirmOptions { destructive });
}

QCoro::Task<> PlanView::plan()
{
    // The view can be destroyed while the dialog is open, so `self` is checked after the await
    // before any member is used.
    QPointer<PlanView> self(this);
    // While the workspace is busy nothing happens, not even the question; an empty plan is planned
    // without asking.
    if (!m_workspace || m_workspace->isBusy())
        co_return;
    if (!m_workspace->project().pages.isEmpty()) {
        const bool sure = co_await confirm(QStringLiteral("Plan the pages again?"),
            QStringLiteral(
                "The AI proposes a new list of pages. Pages that already have code keep it; planned pages "
                "without code may be replaced."),
            QStringLiteral("Re-plan"), false);
        if (!sure || !self || !m_workspace)
            co_return;
    }
    co_await m_workspace->planPages();
}

QCoro::Task<> PlanView::deletePage(QString pageId)
{
    QPointer<PlanView> self(this);
    if (!m_workspace)
        co_return;
    const PageSpec* page = m_workspace->project().pageById(pageId);
    // An unknown id or the sign-in page returns before any dialog is shown.
    if (!page || page->isSignIn())
        co_return;
    const ConfirmText text = deletePageConfirmation(page->title);
    const bool sure = co_await confirm(text.title, text.message, text.confirmLabel, true);
    if (!sure || !self || !m_workspace)
        co_return;
    co_await m_workspace->deletePage(pageId);
}

QCoro::Task<> PlanView::resetSignIn()
{
    QPointer<PlanView> self(this);
    if (!m_workspace)
        co_return;
    const ConfirmText text = resetSignInConfirmation();
    // The reset is always confirmed as destructive before the controller is asked to act.
    const bool sure = co_await confirm(text.title, text.message, text.confirmLabel, true);
    if (!sure || !self || !m_workspace)
        co_return;
    co_await m_workspace->resetSignIn();
}

} // namespace Velmora
