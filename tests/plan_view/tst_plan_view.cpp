// The plan view wired to a real workspace: the grid's columns, what each state shows, the
// buttons and menus that go through a confirmation before a flow, and the page cards kept in
// place when a page changes.

#include "controllers/workspace_controller.h"
#include "pages/workspace/build_progress.h"
#include "pages/workspace/plan_cards.h"
#include "pages/workspace/plan_view.h"
#include "pages/workspace/stage_area.h"
#include "pages/workspace/workspace_page.h"
#include "recording_app_files.h"
#include "test_support.h"
#include "widgets/studio/tag.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

// The route is "/" plus the id, and the status defaults to planned.
PageSpec page(const QString& id, const QString& title, PageStatus status = PageStatus::planned)
{
    PageSpec p;
    p.id = id;
    p.title = title;
    p.route = u"/"_s + id;
    p.status = status;
    return p;
}

// Only the name is set; the rest of TableInfo keeps its defaults.
TableInfo table(const QString& name)
{
    TableInfo t;
    t.name = name;
    return t;
}

// A missing label yields "(no name)" instead of a null dereference, so a failed comparison shows
// which label was absent.
QString text(QWidget* root, const char* name)
{
    auto* label = root->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : u"(no %1)"_s.arg(QLatin1String(name));
}

// findChild returns nullptr when no button has that object name.
QPushButton* button(QWidget* root, const char* name)
{
    return root->findChild<QPushButton*>(QLatin1String(name));
}

// The first action whose text matches exactly is returned, or nullptr. Tests use it both to find
// an item and to assert an item is absent.
QAction* menuItem(QMenu* menu, const QString& label)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == label)
            return action;
    }
    return nullptr;
}

// This records one call of the confirm hook, with its arguments in order.
struct Asked {
    QString title;
    QString message;
    QString confirmLabel;
    bool destructive = false;
};

} // namespace

class PlanViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init before every test function and every data row, so each gets its own stores
    // and temporary directory.
    void init()
    {
        m_stores = std::make_unique<Test::IsolatedStores>();
        m_dir = std::make_unique<QTemporaryDir>();
    }
    // Only the stores are reset here. The next init replaces m_dir, and the previous temporary
    // directory is destroyed at that point.
    void cleanup() { m_stores.reset(); }

    // Each added column needs 314 more pixels: 614 gives 2, 928 = 614 + 314 gives 3, 1242 gives 4.
    // A width of 0 still gives 1, and the count never goes above 4.
    void columnsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("none") << 0 << 1;
        QTest::newRow("narrow") << 299 << 1;
        QTest::newRow("just below two") << 613 << 1;
        QTest::newRow("two") << 614 << 2;
        QTest::newRow("three") << 928 << 3;
        QTest::newRow("four") << 1242 << 4;
        QTest::newRow("never more than four") << 5000 << 4;
    }
    void columnsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(PlanView::columnsFor(width), columns);
    }

    // Each row describes a project state and what the view should show for it. Empty strings mean
    // the element is hidden.
    void showsWhatTheProjectHas_data()
    {
        QTest::addColumn<bool>("scaffolded");
        QTest::addColumn<int>("tables");
        QTest::addColumn<QString>("statuses"); // one letter a page: P planned, G written
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("baseText"); // empty: no base-app card
        QTest::addColumn<bool>("emptyCard");
        QTest::addColumn<QString>("planLabel"); // empty: hidden
        QTest::addColumn<QString>("writeLabel"); // empty: hidden

        const QString planless = u"The AI plans the pages from your tables and description."_s;
        QTest::newRow("no base app, no tables")
            << false << 0 << QString() << planless
            << u"Apply a schema first. The base app is created as soon as there are tables."_s << false
            << QString() << QString();
        // With tables but no base app, the card offers to build the base app instead of sending
        // the user to the data screen.
        QTest::newRow("no base app, tables") << false << 2 << QString() << planless
                                             << u"The base app (npm install, flutter create, the app shell, "
                                                u"pub get) and the page plan, then every "
                                                u"page written at once."_s
                                             << false << QString() << QString();
        // A base app with no pages shows the empty-plan card and "Plan the pages", and no write
        // button.
        QTest::newRow("empty plan") << true << 2 << QString() << planless << QString() << true
                                    << u"Plan the pages"_s << QString();
        // "GP" is one written page and one planned page. The write button counts only the planned
        // one, while the subtitle counts both pages and the tables.
        QTest::newRow("one page left to write")
            << true << 1 << u"GP"_s << u"2 pages from 1 tables. Order sets the menu order."_s << QString()
            << false << u"Re-plan with AI"_s << u"Write 1 page"_s;
        // With every page written, the write button is hidden and only re-planning remains.
        QTest::newRow("every page written")
            << true << 3 << u"GGG"_s << u"3 pages from 3 tables. Order sets the menu order."_s << QString()
            << false << u"Re-plan with AI"_s << QString();
    }
    void showsWhatTheProjectHas()
    {
        QFETCH(bool, scaffolded);
        QFETCH(int, tables);
        QFETCH(QString, statuses);
        QFETCH(QString, subtitle);
        QFETCH(QString, baseText);
        QFETCH(bool, emptyCard);
        QFETCH(QString, planLabel);
        QFETCH(QString, writeLabel);

        VelmoraProject project = VelmoraProject::create(m_dir->path());
        project.scaffolded = scaffolded;
        for (int i = 0; i < tables; ++i)
            project.tables.append(table(u"t%1"_s.arg(i)));
        // Pages are named "p0", "p1", and so on. 'G' makes a page generated; any other letter
        // leaves it planned.
        for (qsizetype i = 0; i < statuses.size(); ++i)
            project.pages.append(page(u"p%1"_s.arg(i), u"Page %1"_s.arg(i),
                statuses[i] == u'G' ? PageStatus::generated : PageStatus::planned));
        WorkspaceController workspace(project);
        PlanView view(workspace);
        view.resize(1000, 800);
        // The view must be shown, because isVisible is false for every child of a hidden window.
        view.show();

        QCOMPARE(text(&view, "planSubtitle"), subtitle);
        QWidget* base = view.findChild<QWidget*>(u"baseAppCard"_s);
        QCOMPARE(base->isVisible(), !baseText.isEmpty());
        if (!baseText.isEmpty()) {
            QCOMPARE(text(&view, "baseAppText"), baseText);
            QCOMPARE(button(&view, "goToDataButton")->isVisible(), tables == 0);
            QCOMPARE(button(&view, "buildAppButton")->isVisible(), tables > 0);
            // showPlan first makes sure the switch to the schema view comes from the click itself.
            if (tables == 0) {
                workspace.showPlan();
                QTest::mouseClick(button(&view, "goToDataButton"), Qt::LeftButton);
                QCOMPARE(workspace.view(), WorkspaceView::schema);
            }
        }
        // The spy counts the signal and the hook counts dialogs opened. One of each shows that a
        // single click asks once and opens once.
        if (scaffolded) {
            // The add-page dialog is the screen's: the view only asks for it.
            QSignalSpy asked(&view, &PlanView::addPageRequested);
            int opened = 0;
            auto hooks = std::make_shared<WorkspaceHooks>();
            hooks->addPageDialog = [&] { ++opened; };
            view.setHooks(hooks);
            QTest::mouseClick(button(&view, "addPageButton"), Qt::LeftButton);
            QCOMPARE(asked.size(), 1);
            QCOMPARE(opened, 1);
        }
        QCOMPARE(view.findChild<QWidget*>(u"emptyPlanCard"_s)->isVisible(), emptyCard);
        QCOMPARE(button(&view, "planButton")->isVisible(), !planLabel.isEmpty());
        if (!planLabel.isEmpty())
            QCOMPARE(button(&view, "planButton")->text(), planLabel);
        QCOMPARE(button(&view, "writeAllButton")->isVisible(), !writeLabel.isEmpty());
        if (!writeLabel.isEmpty())
            QCOMPARE(button(&view, "writeAllButton")->text(), writeLabel);
        // A view without a base app shows no cards. Otherwise there is one card per status letter.
        QCOMPARE(view.cards().size(), scaffolded ? statuses.size() : 0);
        // The design dialogs are someone else's: until they are set their buttons stay disabled.
        QVERIFY(!button(&view, "appThemeButton")->isEnabled());
        QCOMPARE(button(&view, "appThemeButton")->toolTip(),
            u"The app theme dialog comes in a later version of the studio."_s);
    }

    // The whole WorkspacePage is used here, so StageArea decides whether the plan view or the
    // progress takes the stage.
    void busyAndRunning()
    {
        VelmoraProject project = VelmoraProject::create(m_dir->path());
        project.tables = { table(u"orders"_s) };
        WorkspaceController workspace(project);
        WorkspacePage screen(workspace);
        screen.resize(1200, 800);
        screen.show();
        workspace.showPlan();
        StageArea* area = screen.stageArea();
        QVERIFY(area->showsPlan());
        PlanView* view = area->plan();

        // The busy label shows inside the base-app card. Meanwhile the build button is hidden and
        // the settings button is disabled.
        workspace.setBusy(u"Creating the Flutter app"_s);
        QTRY_COMPARE(text(view, "baseAppRunning"), u"Creating the Flutter app"_s);
        QVERIFY(!button(view, "buildAppButton")->isVisible());
        QVERIFY(!button(view, "appSettingsButton")->isEnabled());

        // A tracked run shows in the plan view, not over it.
        auto run = std::make_shared<BuildRun>(
            u"Building Shop"_s, QList { RunStep::baseApp }, []() -> QCoro::Task<> { co_return; });
        workspace.setRun(run);
        QTRY_VERIFY(view->showsProgress());
        QVERIFY(area->showsPlan());
        QVERIFY(!area->showsProgress());
        QVERIFY(view->progress()->shown());
        // Clearing both the run and the busy label brings back the build button.
        workspace.setRun(nullptr);
        workspace.setBusy({});
        QTRY_VERIFY(!view->showsProgress());
        QVERIFY(button(view, "buildAppButton")->isVisible());

        // Elsewhere the run's progress still takes the stage's place.
        workspace.showSchema();
        workspace.setRun(run);
        QVERIFY(area->showsProgress());
        workspace.setRun(nullptr);
    }

    // The orders page sets every field a card shows, and the sign-in options feed the auth card.
    void cardsShowThePage()
    {
        VelmoraProject project = VelmoraProject::create(m_dir->path());
        project.scaffolded = true;
        PageSpec orders = page(u"orders"_s, u"Orders"_s, PageStatus::generated);
        orders.pattern = PagePattern::list;
        orders.paging = ListPaging::pages;
        orders.listFeatures = { ListFeature::sort, ListFeature::pullToRefresh };
        orders.showInMenu = false;
        orders.tables = { u"orders"_s };
        orders.endpoints = { PageEndpoint {}, PageEndpoint {} };
        orders.transition = AppTransition::fade;
        orders.roles = { u"admin"_s, u"staff"_s };
        project.pages = { orders, page(u"stats"_s, u"Stats"_s) };
        project.signIn = PageSpec::signIn(PageStatus::generated);
        project.authOptions.loginWith = { LoginWith::email, LoginWith::phone };
        project.authOptions.forgotPassword = true;
        project.authOptions.changePassword = false;
        WorkspaceController workspace(project);
        PlanView view(workspace);
        view.resize(1000, 800);
        view.show();

        PlanPageCard* card = view.cardFor(u"orders"_s);
        QVERIFY(card);
        // The counts come from the one table and the two endpoints given to the page.
        QCOMPARE(text(card, "pageCardCounts"), u"1 table · 2 endpoints"_s);
        // Paging is listed first. "Pull to refresh" comes before "Sort" even though the features
        // were given the other way round.
        QCOMPARE(text(card, "pageCardListFeatures"), u"List features: Pages · Pull to refresh · Sort"_s);
        QCOMPARE(text(card, "pageCardTransition"), u"Comes on screen: Fade"_s);
        QCOMPARE(text(card, "pageCardRoles"), u"admin, staff"_s);
        // showInMenu = false makes the hidden marker visible.
        QVERIFY(card->findChild<QWidget*>(u"pageCardHidden"_s)->isVisible());
        QStringList items;
        // Separators are skipped and disabled items are marked " (off)". The first page has "Move
        // later" but no "Move earlier", and a written page offers "Rewrite" instead of "Write".
        for (QAction* action : card->actionsMenu()->actions()) {
            if (!action->isSeparator())
                items.append(action->text() + (action->isEnabled() ? QString() : u" (off)"_s));
        }
        QCOMPARE(items,
            QStringList({ u"Rewrite with AI"_s, u"Edit details (off)"_s, u"List features (off)"_s,
                u"Page transition (off)"_s, u"Move later"_s, u"Delete page"_s }));

        // stats is last and planned, so it has "Move earlier" and "Write with AI". With no tables
        // or endpoints, its counts label is hidden.
        PlanPageCard* stats = view.cardFor(u"stats"_s);
        QVERIFY(!stats->findChild<QWidget*>(u"pageCardHidden"_s)->isVisible());
        QVERIFY(!stats->findChild<QLabel*>(u"pageCardCounts"_s)->isVisible());
        QVERIFY(menuItem(stats->actionsMenu(), u"Write with AI"_s));
        QVERIFY(menuItem(stats->actionsMenu(), u"Move earlier"_s));
        QVERIFY(!menuItem(stats->actionsMenu(), u"Move later"_s));

        QVERIFY(view.authCard());
        // Email and phone join with "or". Of the two password tags, only the enabled
        // forgot-password one is visible.
        QCOMPARE(text(view.authCard(), "authCardSignInWith"), u"Sign in with email or phone number."_s);
        QStringList tags;
        for (Tag* tag : view.authCard()->findChildren<Tag*>()) {
            if (tag->isVisible())
                tags.append(tag->text());
        }
        QCOMPARE(tags, QStringList({ u"Forgot password"_s }));

        // Clicking a card selects its page.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() - 6));
        QCOMPARE(workspace.selectedPageId(), std::optional(u"orders"_s));
    }

    void cardsStayWhilePagesChange()
    {
        // The three pages let a move change order in the middle of the list.
        VelmoraProject project = VelmoraProject::create(m_dir->path());
        project.scaffolded = true;
        project.pages = { page(u"a"_s, u"A"_s), page(u"b"_s, u"B"_s), page(u"c"_s, u"C"_s) };
        WorkspaceController workspace(project);
        // The app files are replaced by a recording one that shares a log.
        workspace.setAppFiles(
            std::make_unique<Test::RecordingAppFiles>(std::make_shared<Test::AppFilesLog>()));
        PlanView view(workspace);
        view.resize(1000, 800);
        view.show();
        // The pointer is kept so later steps can check that the same card object survives.
        PlanPageCard* b = view.cardFor(u"b"_s);
        // The grid follows the view's width with the same cards.
        QTRY_COMPARE(view.columns(), 3);
        view.resize(420, 800);
        QTRY_COMPARE(view.columns(), 1);
        QCOMPARE(view.cardFor(u"b"_s), b);
        view.resize(1000, 800);
        QTRY_COMPARE(view.columns(), 3);
        // The dot widget is kept too, to show it is updated in place after the status change.
        PageStatusDot* mark = b->dot();
        QCOMPARE(mark->toolTip(), u"Planned, no code yet"_s);

        // The status is changed directly on the project. bumpRevision is what tells the view to
        // refresh.
        workspace.project().pages[1].status = PageStatus::generated;
        workspace.bumpRevision();
        QTRY_COMPARE(mark->toolTip(), u"Written"_s);
        QCOMPARE(view.cardFor(u"b"_s), b);
        QVERIFY(menuItem(b->actionsMenu(), u"Rewrite with AI"_s));

        // "Move later" moves the page in the plan and its card along, the same card.
        menuItem(b->actionsMenu(), u"Move later"_s)->trigger();
        QTRY_COMPARE(view.cards(), QList({ view.cardFor(u"a"_s), view.cardFor(u"c"_s), b }));
        QCOMPARE(workspace.project().pages[2].id, u"b"_s);
        QCOMPARE(view.cardFor(u"b"_s), b);
    }

    // The confirm hook is replaced by a coroutine that records its arguments and answers with the
    // current value of answer.
    void confirmationsGuardTheFlows()
    {
        VelmoraProject project = VelmoraProject::create(m_dir->path());
        project.scaffolded = true;
        project.pages = { page(u"a"_s, u"Alpha"_s), page(u"b"_s, u"Beta"_s) };
        project.signIn = PageSpec::signIn();
        WorkspaceController workspace(project);
        auto files = std::make_shared<Test::AppFilesLog>();
        workspace.setAppFiles(std::make_unique<Test::RecordingAppFiles>(files));
        PlanView view(workspace);
        view.resize(1000, 800);
        view.show();
        QList<Asked> asked;
        bool answer = false;
        // The hook reads answer when it is called, so flipping answer between steps changes later
        // replies.
        view.setConfirm(
            [&](QString title, QString message, QString label, bool destructive) -> QCoro::Task<bool> {
                asked.append({ title, message, label, destructive });
                co_return answer;
            });

        // Re-planning a plan with pages asks first; "Cancel" leaves the plan alone.
        QTest::mouseClick(button(&view, "planButton"), Qt::LeftButton);
        QTRY_COMPARE(asked.size(), 1);
        QCOMPARE(asked[0].title, u"Plan the pages again?"_s);
        QCOMPARE(asked[0].message,
            u"The AI proposes a new list of pages. Pages that already have code keep it; planned pages "
            u"without code "
            u"may be replaced."_s);
        QCOMPARE(asked[0].confirmLabel, u"Re-plan"_s);
        // Re-planning is not destructive, and a refusal starts no busy label and no run.
        QVERIFY(!asked[0].destructive);
        QVERIFY(!workspace.isBusy());
        QVERIFY(!workspace.run());

        // Deleting asks, and once confirmed the page and its card go.
        PlanPageCard* alpha = view.cardFor(u"a"_s);
        // Triggering from the menu with answer false only asks; both pages stay.
        menuItem(alpha->actionsMenu(), u"Delete page"_s)->trigger();
        QTRY_COMPARE(asked.size(), 2);
        QCOMPARE(asked[1].title, u"Delete Alpha?"_s);
        QCOMPARE(asked[1].message, u"Its API route file and Flutter feature folder are deleted."_s);
        QCOMPARE(asked[1].confirmLabel, u"Delete"_s);
        QVERIFY(asked[1].destructive);
        QCOMPARE(workspace.project().pages.size(), 2);

        answer = true;
        // Calling deletePage directly still asks: this is the third prompt. Once confirmed, the
        // page goes and the recorder logs only the router rewrite.
        Test::await(view.deletePage(u"a"_s));
        QCOMPARE(asked.size(), 3);
        QCOMPARE(workspace.project().pages.size(), 1);
        QCOMPARE(workspace.project().pages[0].id, u"b"_s);
        QTRY_VERIFY(!view.cardFor(u"a"_s));
        QCOMPARE(files->calls, QStringList { u"rewriteRouter"_s });
        QCOMPARE(view.cards().size(), 1);

        // Resetting the sign-in screens asks with its own words.
        answer = false;
        // This item is on the auth card's menu, and answer is back to false, so the reset is asked
        // about and declined.
        QAction* reset = menuItem(view.authCard()->actionsMenu(), u"Reset to the default"_s);
        QTRY_VERIFY(reset->isEnabled()); // once the delete's busy label is gone
        reset->trigger();
        QTRY_COMPARE(asked.size(), 4);
        QCOMPARE(asked[3].title, u"Reset authentication?"_s);
        QCOMPARE(asked[3].confirmLabel, u"Reset"_s);
        QVERIFY(asked[3].destructive);
        QVERIFY(asked[3].message.startsWith(u"The authentication screens and their API"_s));
    }

private:
    // The isolated stores live from init to cleanup of each test.
    std::unique_ptr<Test::IsolatedStores> m_stores;
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(PlanViewTest)
#include "tst_plan_view.moc"
