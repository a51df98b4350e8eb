// The workspace screen's frame on a real workspace: the stage bar's badges, labels and compact
// form, the project menu, the main area switching to the terminal panel and back (focus
// included), the assistant dock by stage, the views made through the hooks, and the menus'
// workspace items lent while the page lives.

#include "controllers/terminal_controller.h"
#include "controllers/theme_controller.h"
#include "controllers/workspace_controller.h"
#include "pages/workspace/assistant_dock.h"
#include "pages/workspace/check_view.h"
#include "pages/workspace/plan_view.h"
#include "pages/workspace/problem_groups.h"
#include "pages/workspace/stage_area.h"
#include "pages/workspace/stage_bar.h"
#include "pages/workspace/terminal/terminal_panel.h"
#include "pages/workspace/workspace_page.h"
#include "pages/workspace/workspace_sidebar.h"
#include "pages/workspace/workspace_top_bar.h"
#include "test_support.h"
#include "widgets/studio_menu_bar.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace Velmora;
using namespace Qt::StringLiterals;

// Each test recreates the isolated stores and a temporary folder in init, builds a
// WorkspaceController from the fixed three-page project made in that folder, and then drives the
// real widgets through the controller's view changes. Most checks read what the widgets show after
// the controller switches views, using QTRY where a layout or a later event-loop turn has to run
// first. The metatype declarations let Stage, StageState and Problem sit in QTest data columns and
// come back out of QSignalSpy arguments.
Q_DECLARE_METATYPE(Stage)
Q_DECLARE_METATYPE(StageState)
Q_DECLARE_METATYPE(Problem)

namespace {

// Derives the title and route from the id: "orders" gives title "ORDERS" and route "/orders".
PageSpec page(const QString& id, PageStatus status)
{
    PageSpec p;
    p.id = id;
    p.title = id.toUpper();
    p.route = u"/"_s + id;
    p.status = status;
    return p;
}

// Separators are skipped and disabled actions get " (disabled)" appended, so one list comparison
// checks both the labels and which items can be used.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts.append(action->isEnabled() ? action->text() : action->text() + u" (disabled)"_s);
    }
    return texts;
}

} // namespace

class WorkspaceScreenTest : public QObject {
    Q_OBJECT

private:
    // Recreated in init and reset in cleanup, so no test sees another test's stored state.
    std::unique_ptr<Test::IsolatedStores> m_stores;
    // Not reset in cleanup; the next init replaces it, which removes the old folder.
    std::unique_ptr<QTemporaryDir> m_dir;

    // One of the three pages is generated and two are planned, which is where the "Build · 1/3"
    // label in the tests below comes from.
    VelmoraProject project() const
    {
        VelmoraProject project = VelmoraProject::create(m_dir->path());
        project.name = u"Shop"_s;
        project.scaffolded = true;
        project.tables = { TableInfo { u"orders"_s, {} } };
        project.pages = { page(u"orders"_s, PageStatus::generated), page(u"items"_s, PageStatus::planned),
            page(u"stock"_s, PageStatus::planned) };
        return project;
    }

private Q_SLOTS:
    void init()
    {
        m_stores = std::make_unique<Test::IsolatedStores>();
        m_dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup() { m_stores.reset(); }

    // Only a check stage in warning shows its problem count. Other stages that are not done show a
    // number of their own, which is why ship with 4 problems expects "5" and build with 3 expects
    // "3". Done shows the check mark even when a check stage still has 12 problems.
    void badges_data()
    {
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<StageState>("state");
        QTest::addColumn<int>("problems");
        QTest::addColumn<QString>("badge");
        QTest::newRow("done shows a check") << Stage::data << StageState::done << 0 << u"✓"_s;
        QTest::newRow("to do shows the number") << Stage::ship << StageState::todo << 4 << u"5"_s;
        QTest::newRow("warning check shows its problems")
            << Stage::check << StageState::warn << 12 << u"12"_s;
        QTest::newRow("done check shows a check") << Stage::check << StageState::done << 12 << u"✓"_s;
        QTest::newRow("other stage in warning keeps its number")
            << Stage::build << StageState::warn << 3 << u"3"_s;
    }
    void badges()
    {
        QFETCH(Stage, stage);
        QFETCH(StageState, state);
        QFETCH(int, problems);
        QFETCH(QString, badge);
        QCOMPARE(StageBar::badgeFor(stage, state, problems), badge);
    }

    // "1/3" counts the one generated page out of three. With no pages, the count is dropped
    // entirely rather than shown as "0/0".
    void buildLabelCountsWrittenPages()
    {
        VelmoraProject p = project();
        QCOMPARE(StageBar::labelFor(Stage::build, p), u"Build · 1/3"_s);
        QCOMPARE(StageBar::labelFor(Stage::plan, p), u"Plan"_s);
        p.pages.clear();
        QCOMPARE(StageBar::labelFor(Stage::build, p), u"Build"_s);
    }

    // The widths are for the whole bar, but the threshold applies to the middle left by the sides.
    // This is why 800 is already compact even though it is above 680.
    void compactBelowTheThreshold_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        QTest::newRow("wide") << 1400 << false;
        QTest::newRow("narrow") << 800 << true;
        QTest::newRow("very narrow") << 560 << true;
    }
    void compactBelowTheThreshold()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        WorkspaceController workspace(project());
        workspace.showPlan();
        WorkspaceTopBar bar(workspace, {}, nullptr, nullptr);
        bar.resize(width, WorkspaceTopBar::kHeight);
        bar.show();
        StageBar* stages = bar.stageBar();
        // QTRY because the bar only learns its middle width once the layout has run after show().
        QTRY_COMPARE(stages->isCompact(), compact);
        // The middle is what the sides leave; the bar turns compact exactly below 680 there.
        const int middle = stages->parentWidget()->width();
        QCOMPARE(stages->isCompact(), middle < StageBar::kCompactBelow);
        // In compact form, only the current pill (plan here) stays expanded. A collapsed pill
        // carries its label as a tooltip instead, and an expanded pill has no tooltip.
        for (Stage stage : enumValues<Stage>()) {
            StagePill* pill = stages->pill(stage);
            const bool current = stage == Stage::plan;
            QCOMPARE(pill->isCurrent(), current);
            QCOMPARE(pill->isExpanded(), !compact || current);
            QCOMPARE(pill->toolTip(), pill->isExpanded() ? QString() : pill->label());
        }
        QCOMPARE(stages->pill(Stage::build)->label(), u"Build · 1/3"_s);
        // A pill goes to its stage.
        QTest::mouseClick(stages->pill(Stage::data), Qt::LeftButton);
        QCOMPARE(workspace.view(), WorkspaceView::schema);
        QTRY_VERIFY(stages->pill(Stage::data)->isCurrent());
        QVERIFY(stages->pill(Stage::data)->isExpanded());
    }

    void projectMenu()
    {
        WorkspaceController workspace(project());
        auto hooks = std::make_shared<WorkspaceHooks>();
        WorkspaceTopBar bar(workspace, hooks, nullptr, nullptr);
        QCOMPARE(bar.projectButton()->toolTip(), u"Project"_s);
        // Until its dialog is there, "App settings" is offered but cannot open.
        QCOMPARE(menuTexts(bar.projectMenu()),
            QStringList({ u"Home"_s, u"App settings (disabled)"_s, u"Open the project folder"_s }));
        // Counts how often the menu item reaches the hook.
        int opened = 0;
        hooks->appSettings = [&] { ++opened; };
        // The hook is filled on the shared object and then handed over again with setHooks before
        // the menu is read.
        bar.setHooks(hooks);
        QCOMPARE(menuTexts(bar.projectMenu()),
            QStringList({ u"Home"_s, u"App settings"_s, u"Open the project folder"_s }));
        // Only while nothing runs.
        workspace.setBusy(u"Writing pages"_s);
        QCOMPARE(menuTexts(bar.projectMenu()),
            QStringList({ u"Home"_s, u"App settings (disabled)"_s, u"Open the project folder"_s }));
        workspace.setBusy({});
        // Index 1 is "App settings", since separators are not in menuTexts but are in actions();
        // triggering it calls the hook exactly once.
        bar.projectMenu()->actions().at(1)->trigger();
        QCOMPARE(opened, 1);

        // A long name is cut at 200 wide.
        workspace.project().name = QString(200, u'W');
        // The name is changed in place on the controller's project, then bumpRevision signals the
        // change before the button text is read.
        workspace.bumpRevision();
        QVERIFY(bar.projectButton()->text().contains(u'…'));
        // The elided text has to fit near kProjectNameWidth; the 40 extra pixels leave room for
        // the button's own margins.
        QVERIFY(bar.projectButton()->fontMetrics().horizontalAdvance(bar.projectButton()->text())
            < WorkspaceTopBar::kProjectNameWidth + 40);
    }

    void terminalTakesTheMainArea()
    {
        WorkspaceController workspace(project());
        workspace.showPlan();
        TerminalController terminals;
        ThemeController theme;
        // Both controllers are declared before the page, so they are destroyed after it and
        // outlive every pointer the page holds to them.
        WorkspacePageParts parts;
        parts.terminals = &terminals;
        parts.theme = &theme;
        WorkspacePage screen(workspace, parts);
        screen.resize(1300, 800);
        screen.show();
        // Focus can only be taken by a widget in an exposed window, so the focus checks below wait
        // for this.
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QVERIFY(screen.statusBar());
        QCOMPARE(screen.mainArea()->currentWidget(), screen.stageArea());
        screen.stageArea()->plan()->setFocus();
        // Either the plan view itself or some widget inside the stage area may end up holding
        // focus.
        QTRY_VERIFY(screen.stageArea()->isAncestorOf(QApplication::focusWidget())
            || QApplication::focusWidget() == screen.stageArea()->plan());

        workspace.showTerminal();
        QCOMPARE(screen.mainArea()->currentWidget(), screen.terminalPanel());
        // The hidden stage area keeps no focus.
        QVERIFY(!screen.stageArea()->isVisible());
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(!focus || !screen.stageArea()->isAncestorOf(focus));

        // The panel's close action goes back to where the terminal was opened from.
        QToolButton* close = screen.terminalPanel()->action(u"Close the terminal"_s);
        QVERIFY(close);
        // The terminal was opened from plan, so closing it returns the controller to plan and the
        // stack to the stage area.
        close->click();
        QCOMPARE(workspace.view(), WorkspaceView::plan);
        QCOMPARE(screen.mainArea()->currentWidget(), screen.stageArea());
    }

    // The dock is shown for schema and for a selected page, and hidden for plan, check and ship.
    // Each check uses QTRY because visibility follows the view change on a later turn.
    void assistantDockByStage()
    {
        WorkspaceController workspace(project());
        WorkspacePage screen(workspace);
        screen.resize(1300, 800);
        screen.show();
        AssistantDock* dock = screen.stageArea()->dock();
        workspace.showPlan();
        QTRY_VERIFY(!dock->isVisible());
        workspace.showSchema();
        QTRY_VERIFY(dock->isVisible());
        workspace.selectPage(u"orders"_s);
        QTRY_VERIFY(dock->isVisible());
        workspace.showCheck();
        QTRY_VERIFY(!dock->isVisible());
        workspace.showShip();
        QTRY_VERIFY(!dock->isVisible());
    }

    void stageViewsComeFromTheHooks()
    {
        WorkspaceController workspace(project());
        WorkspacePage screen(workspace);
        // Ship has no default view hook, so the stage area shows its placeholder.
        workspace.showShip();
        // Without its hook, a quiet note says the view comes later.
        QWidget* note = screen.stageArea()->currentView();
        QCOMPARE(note->objectName(), u"stagePlaceholder"_s);
        bool said = false;
        for (QLabel* label : note->findChildren<QLabel*>())
            said |= label->text() == u"The ship view comes in a later version of the studio."_s;
        QVERIFY(said);
        // The page fills the check view's hook with the real one.
        workspace.showCheck();
        // With no hook set by the test, the page's own CheckView fills the check stage.
        QVERIFY(qobject_cast<CheckView*>(screen.stageArea()->currentView()));
        // The view is switched away first so that the replaced hooks take effect the next time
        // check is shown.
        workspace.showShip();

        int made = 0;
        QStringList pages;
        // Counts how many check views get built, to show the first one is kept.
        screen.hooks().checkView = [&] {
            ++made;
            auto* view = new QWidget;
            view->setObjectName(u"checkView"_s);
            return view;
        };
        screen.hooks().pageCodeView = [&](const QString& pageId) {
            pages.append(pageId);
            return new QWidget;
        };
        // Edits to hooks() take effect only after this call.
        screen.hooksChanged();
        workspace.showCheck();
        QCOMPARE(screen.stageArea()->currentView()->objectName(), u"checkView"_s);
        workspace.showPlan();
        workspace.showCheck();
        QCOMPARE(made, 1); // made once, kept
        workspace.selectPage(u"orders"_s);
        workspace.selectPage(u"items"_s);
        // Selecting the same page twice builds one view, so "items" appears only once.
        workspace.selectPage(u"items"_s);
        QCOMPARE(pages, QStringList({ u"orders"_s, u"items"_s })); // a new code view per page
    }

    // With 30 planned pages, the constructor adds kCardsPerTurn cards at once and the rest arrive
    // over event-loop turns. The last card is page29's, and the auth card is present as well.
    void aBigPlanGetsItsCardsInBatches()
    {
        VelmoraProject p = project();
        p.pages.clear();
        for (int i = 0; i < 30; ++i)
            p.pages.append(page(u"page%1"_s.arg(i), PageStatus::planned));
        WorkspaceController workspace(p);
        PlanView view(workspace);
        // The first batch comes at once, the rest on later turns, in the plan's order.
        QCOMPARE(view.cards().size(), PlanView::kCardsPerTurn);
        QTRY_COMPARE(view.cards().size(), 30);
        QCOMPARE(view.cards().last(), view.cardFor(u"page29"_s));
        QVERIFY(view.authCard());
    }

    // Same batching as the plan cards: kRowsPerTurn rows at construction, the full 100 after some
    // turns.
    void aLongPlanGetsItsSidebarRowsInBatches()
    {
        VelmoraProject p = project();
        p.pages.clear();
        QStringList ids;
        for (int i = 0; i < 100; ++i) {
            ids.append(u"page%1"_s.arg(i));
            p.pages.append(page(ids.last(), PageStatus::planned));
        }
        WorkspaceController workspace(p);
        WorkspaceSidebar sidebar(workspace);
        QCOMPARE(sidebar.pageRowIds().size(), WorkspaceSidebar::kRowsPerTurn);
        QTRY_COMPARE(sidebar.pageRowIds(), ids);
        // A page moved while rows were still coming keeps its row and lands in its place.
        workspace.project().pages.move(99, 0);
        ids.move(99, 0);
        SidebarPageRow* moved = sidebar.row(u"page99"_s);
        workspace.bumpRevision();
        QTRY_COMPARE(sidebar.pageRowIds(), ids);
        QCOMPARE(sidebar.row(u"page99"_s), moved);
    }

    void problemGroups()
    {
        const Problem error { u"Undefined name 'x'."_s, u"app/lib/features/orders/orders_page.dart"_s, 4, 2,
            true };
        const Problem warning { u"Unused import."_s, u"api/src/routes/orders.js"_s, 1, std::nullopt, false };
        PageProblemGroup::Content content;
        content.title = u"Orders"_s;
        content.route = u"/orders"_s;
        content.problems = { error, warning };
        content.fixable = true;
        PageProblemGroup group(content);
        QSignalSpy opened(&group, &PageProblemGroup::problemOpened);
        QSignalSpy fix(&group, &PageProblemGroup::fixRequested);
        QSignalSpy openPage(&group, &PageProblemGroup::openPageRequested);
        QCOMPARE(group.rows().size(), 2);
        // The accessible name carries the full path, while problemPlace below keeps only the file
        // name plus line, and column when there is one.
        QCOMPARE(group.rows().at(1)->accessibleName(), u"Unused import.  ·  api/src/routes/orders.js:1"_s);
        QCOMPARE(problemPlace(warning), u"orders.js:1"_s);
        QCOMPARE(problemPlace(error), u"orders_page.dart:4:2"_s);
        // The first row is the error, so the signal's argument must equal it.
        group.rows().at(0)->click();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).at(0).value<Problem>(), error);
        group.fixButton()->click();
        group.openButton()->click();
        QCOMPARE(fix.size(), 1);
        QCOMPARE(openPage.size(), 1);

        // Nothing fixable: no Fix; a fix running: it waits.
        content.fixable = false;
        // With nothing fixable, there is no Fix button at all, so fixButton() is null.
        QVERIFY(!PageProblemGroup(content).fixButton());
        content.fixable = true;
        content.fixing = true;
        // While a fix runs, the button is still there but disabled.
        QVERIFY(!PageProblemGroup(content).fixButton()->isEnabled());

        SharedProblemGroup shared({ error });
        QSignalSpy sharedOpened(&shared, &SharedProblemGroup::problemOpened);
        shared.rows().at(0)->click();
        QCOMPARE(sharedOpened.size(), 1);
        // A shared group opens problems but offers no push buttons.
        QVERIFY(!shared.findChild<QPushButton*>());
    }

    void menusGetTheWorkspaceItemsWhileThePageLives()
    {
        StudioMenuBar menus;
        StudioMenuHooks shell;
        // Reports the workspace as shown, so the menu bar acts on the workspace items.
        shell.workspaceShown = [] { return true; };
        menus.setHooks(shell);
        WorkspaceController workspace(project());
        TerminalController terminals;
        WorkspacePageParts parts;
        parts.menus = &menus;
        parts.terminals = &terminals;
        {
            WorkspacePage screen(workspace, parts);
            // Refreshed after the page exists, so the menus pick up the hooks the page lent them.
            menus.refresh();
            QVERIFY(menus.workspaceHooks().toggleSidebar);
            QVERIFY(workspace.sidebarOpen());
            // Each menu action goes through the lent hooks to the controller, which is what the
            // checks below read.
            menus.action(u"toggleSidebar"_s)->trigger();
            QVERIFY(!workspace.sidebarOpen());
            menus.action(u"toggleAssistant"_s)->trigger();
            QVERIFY(!workspace.assistantOpen());
            menus.action(u"terminal"_s)->trigger();
            QCOMPARE(workspace.view(), WorkspaceView::terminal);
            // App settings stays disabled until its dialog is there.
            QVERIFY(!menus.action(u"appSettings"_s)->isEnabled());
        }
        // Once the page is destroyed at the end of the block, the workspace hooks are empty again.
        QVERIFY(!menus.workspaceHooks().toggleSidebar);
        QVERIFY(!menus.workspaceHooks().showTerminal);
    }
};

QTEST_MAIN(WorkspaceScreenTest)
#include "tst_workspace_screen.moc"
