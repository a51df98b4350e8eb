// The workspace's sidebar on a real workspace: which mark and badge each page gets, rows that
// stay the same widgets while the workspace changes, selecting by clicking, the page menu of
// each kind of page with its confirmations, and the shared files found on disk.

#include "controllers/workspace_controller.h"
#include "pages/workspace/page_status_dot.h"
#include "pages/workspace/workspace_page.h"
#include "pages/workspace/workspace_sidebar.h"
#include "test_support.h"
#include "widgets/app_dialog.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace Velmora;
using namespace Qt::StringLiterals;

// Registering both enums as metatypes lets them be data-table columns in QTest::addColumn and be
// read back with QFETCH.
Q_DECLARE_METATYPE(PageStatus)
Q_DECLARE_METATYPE(PageDotState)

namespace {

// The route is "/" followed by the id, so page(u"orders"_s, …) gets the route "/orders".
PageSpec page(const QString& id, const QString& title, PageStatus status)
{
    PageSpec p;
    p.id = id;
    p.title = title;
    p.route = u"/"_s + id;
    p.status = status;
    return p;
}

Problem problem(const QString& file, bool isError)
{
    // The message and the two 1s are fixed. isError true makes it an error. False makes it a
    // warning, as the later check turns one such problem into the warnings mark.
    return Problem { u"Something is off."_s, file, 1, 1, isError };
}

// The texts of all non-separator actions, in menu order, with " (disabled)" added to disabled
// ones. One QStringList comparison in pageMenus then checks both the labels and which entries can
// be used.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        texts.append(action->isEnabled() ? action->text() : action->text() + u" (disabled)"_s);
    }
    return texts;
}

// Returns the first action whose text matches exactly, or nullptr. resettingSignInAsksFirst relies
// on the nullptr to prove the sign-in menu has no "Delete page".
QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Only an exact match on a QLabel descendant counts; a label holding the text plus other words
// does not.
bool showsText(QWidget* root, const QString& text)
{
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->text() == text)
            return true;
    }
    return false;
}

} // namespace

// Qt Test runs init before and cleanup after each private slot, so every test starts with fresh
// stores and a fresh temporary folder.
class WorkspaceSidebarTest : public QObject {
    Q_OBJECT

private:
    // Made anew by init and released by cleanup, once per test.
    std::unique_ptr<Test::IsolatedStores> m_stores;
    // Replaced by the next init, which destroys the previous folder, so files a test writes never
    // reach the next test.
    std::unique_ptr<QTemporaryDir> m_dir;

    /// A project with the sign-in page and four pages: planned, written with problems, written,
    /// and written with problems and an edit waiting for review.
    VelmoraProject sampleProject() const
    {
        // The project folder is this test's temporary directory, so folders and files the tests
        // create under project.folder land inside it.
        VelmoraProject project = VelmoraProject::create(m_dir->path());
        project.name = u"Shop"_s;
        project.signIn = PageSpec::signIn(PageStatus::generated);
        // Index order matters to rowsShowMarksAndBadgesAndStayInPlace: pages[1] is items, pages[2]
        // is stock and pages[3] is staff.
        project.pages = { page(u"orders"_s, u"Orders"_s, PageStatus::planned),
            page(u"items"_s, u"Items"_s, PageStatus::generated),
            page(u"stock"_s, u"Stock"_s, PageStatus::generated),
            page(u"staff"_s, u"Staff"_s, PageStatus::generated) };
        return project;
    }

    static WorkspaceSidebar* sidebarOf(WorkspacePage& screen)
    {
        // qobject_cast gives null if sidebar() is not a WorkspaceSidebar;
        // rowsShowMarksAndBadgesAndStayInPlace checks that.
        return qobject_cast<WorkspaceSidebar*>(screen.sidebar());
    }

private Q_SLOTS:
    void init()
    {
        m_stores = std::make_unique<Test::IsolatedStores>();
        m_dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup() { m_stores.reset(); }

    // Rows read as a precedence. A waiting review beats every status and any problems. A
    // generating, failed or planned status then wins whatever the counts. Only a written page
    // looks at the counts: any error gives errors, problems without errors give warnings, none
    // gives written.
    void dotPrecedence_data()
    {
        QTest::addColumn<PageStatus>("status");
        QTest::addColumn<bool>("review");
        QTest::addColumn<int>("errors");
        QTest::addColumn<int>("problems");
        QTest::addColumn<PageDotState>("state");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("review wins over writing") << PageStatus::generating << true << 0 << 0
                                                  << PageDotState::review << u"AI edit waiting for review"_s;
        QTest::newRow("review wins over errors") << PageStatus::generated << true << 2 << 3
                                                 << PageDotState::review << u"AI edit waiting for review"_s;
        QTest::newRow("writing") << PageStatus::generating << false << 1 << 1 << PageDotState::generating
                                 << u"Writing"_s;
        QTest::newRow("failed, problems ignored")
            << PageStatus::failed << false << 1 << 1 << PageDotState::failed << u"Writing failed"_s;
        QTest::newRow("planned, problems ignored")
            << PageStatus::planned << false << 1 << 1 << PageDotState::planned << u"Planned, no code yet"_s;
        QTest::newRow("written with an error")
            << PageStatus::generated << false << 1 << 3 << PageDotState::errors << u"Has errors"_s;
        QTest::newRow("written with warnings only")
            << PageStatus::generated << false << 0 << 2 << PageDotState::warnings << u"Has warnings"_s;
        QTest::newRow("written") << PageStatus::generated << false << 0 << 0 << PageDotState::written
                                 << u"Written"_s;
    }
    void dotPrecedence()
    {
        QFETCH(PageStatus, status);
        QFETCH(bool, review);
        QFETCH(int, errors);
        QFETCH(int, problems);
        QFETCH(PageDotState, state);
        QFETCH(QString, tooltip);
        // The pure mapping and the tooltip are checked separately: a dot built straight from the
        // expected state must show the expected text.
        QCOMPARE(PageStatusDot::stateOf(status, review, errors, problems), state);
        PageStatusDot dot(state);
        QCOMPARE(dot.toolTip(), tooltip);
    }

    void rowsShowMarksAndBadgesAndStayInPlace()
    {
        WorkspaceController workspace(sampleProject());
        const VelmoraProject& project = workspace.project();
        BuildErrors errors;
        // Items gets one error and one warning, and staff gets an error on its API file. main.dart
        // belongs to no page, so it must count in no badge.
        errors.problems
            = { problem(project.pages[1].entryFile(), true), problem(project.pages[1].apiFile(), false),
                  problem(project.pages[3].apiFile(), true), problem(u"app/lib/main.dart"_s, true) };
        // Both the check result and the pending edit are set before the WorkspacePage exists.
        // QTRY_COMPARE then processes events until the review badge shows, in case rows fill in
        // after construction.
        workspace.check().setBuildErrors(errors);
        PendingEdit edit;
        edit.id = u"staff"_s;
        workspace.review().setPendingEdit(edit);
        WorkspacePage screen(workspace);
        screen.resize(1000, 700);
        screen.show();
        WorkspaceSidebar* sidebar = sidebarOf(screen);
        QVERIFY(sidebar);
        QTRY_COMPARE(sidebar->row(u"staff"_s)->badge(), u"review"_s);

        // Only plan pages are listed, in plan order. The sign-in row is reached through
        // row(u"auth"_s) but is not among these ids.
        QCOMPARE(sidebar->pageRowIds(), (QStringList { u"orders"_s, u"items"_s, u"stock"_s, u"staff"_s }));
        // A failed QVERIFY2 or QCOMPARE only returns from this lambda, not from the test. That is
        // why currentTestFailed is checked after each group of calls.
        const auto expect = [&](const QString& id, const QString& badge, PageDotState state) {
            SidebarPageRow* row = sidebar->row(id);
            QVERIFY2(row, qPrintable(id));
            QCOMPARE(row->badge(), badge);
            QCOMPARE(row->dot()->state(), state);
        };
        // The sign-in page was generated with no problems, so it shows the written mark and no
        // badge.
        expect(u"auth"_s, QString(), PageDotState::written);
        QCOMPARE(sidebar->row(u"auth"_s)->title(), u"Authentication"_s);
        QVERIFY(sidebar->authSection()->isVisible());
        expect(u"orders"_s, u"planned"_s, PageDotState::planned);
        // The badge is the count of the page's own problems, one error and one warning, so it
        // reads "2"; the errors mark comes from the error.
        expect(u"items"_s, u"2"_s, PageDotState::errors); // the shared file's problem is no page's
        expect(u"stock"_s, QString(), PageDotState::written);
        // Staff has an error on its API file, but the pending edit with id staff makes review win.
        expect(u"staff"_s, u"review"_s, PageDotState::review);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(sidebar->findChild<QLabel*>(u"sidebarNoPages"_s)->isHidden());

        // The same rows follow a new check, the end of the review, a status and a new order.
        SidebarPageRow* items = sidebar->row(u"items"_s);
        // Raw pointers are kept so the checks below can show the very same widgets are reused and
        // not rebuilt.
        SidebarPageRow* staff = sidebar->row(u"staff"_s);
        BuildErrors warnings;
        // This check replaces the earlier one: only a warning on the items entry file remains.
        warnings.problems = { problem(project.pages[1].entryFile(), false) };
        workspace.check().setBuildErrors(warnings);
        workspace.discardPendingEdit();
        // Traced: stock becomes generating, the swap gives staff, items, stock, orders, and
        // removeAt(2) drops stock. Its new status is therefore never shown.
        workspace.project().pages[2].status = PageStatus::generating;
        std::swap(workspace.project().pages[0], workspace.project().pages[3]);
        workspace.project().pages.removeAt(2); // stock leaves the plan
        // These edits go straight into the project object; the test relies on the revision bump
        // for the sidebar to catch up.
        workspace.bumpRevision();
        QTRY_COMPARE(sidebar->pageRowIds(), (QStringList { u"staff"_s, u"items"_s, u"orders"_s }));
        QCOMPARE(sidebar->row(u"items"_s), items);
        QCOMPARE(sidebar->row(u"staff"_s), staff);
        QVERIFY(!sidebar->row(u"stock"_s));
        // Items now holds one warning: badge "1" and the warnings mark.
        expect(u"items"_s, u"1"_s, PageDotState::warnings);
        expect(u"staff"_s, QString(), PageDotState::written); // the new check found nothing there
        QVERIFY(!QTest::currentTestFailed());

        // A status change alone (the same turn as nothing else) updates the same row.
        workspace.project().pages[0].status = PageStatus::failed;
        workspace.bumpRevision();
        QTRY_COMPARE(staff->dot()->state(), PageDotState::failed);
        QCOMPARE(sidebar->row(u"staff"_s), staff);

        // Collapsed, the Pages section counts its rows; Authentication is never counted.
        sidebar->pagesSection()->setOpen(false);
        sidebar->authSection()->setOpen(false);
        QCOMPARE(sidebar->pagesSection()->countText(), u"3"_s);
        QCOMPARE(sidebar->authSection()->countText(), QString());
        // A row in a closed section is hidden.
        QVERIFY(!staff->isVisible());
        // Clicking the header reopens the section and clears its count text.
        sidebar->pagesSection()->header()->click();
        QVERIFY(sidebar->pagesSection()->isOpen());
        QCOMPARE(sidebar->pagesSection()->countText(), QString());
        QVERIFY(staff->isVisible());
    }

    void withoutPagesOrSignIn()
    {
        // A freshly created project has no pages and, as the hidden Authentication section shows,
        // no sign-in page.
        VelmoraProject project = VelmoraProject::create(m_dir->path());
        WorkspaceController workspace(project);
        WorkspacePage screen(workspace);
        screen.show();
        WorkspaceSidebar* sidebar = sidebarOf(screen);
        QVERIFY(sidebar->pageRowIds().isEmpty());
        auto* noPages = sidebar->findChild<QLabel*>(u"sidebarNoPages"_s);
        QVERIFY(noPages->isVisible());
        QCOMPARE(noPages->text(), u"No pages yet. They come from the Plan stage."_s);
        QVERIFY(!sidebar->authSection()->isVisible());
        QVERIFY(!sidebar->sharedUiSection()->isVisible());
        QVERIFY(!sidebar->sharedApiSection()->isVisible());
        // "Add a page" waits for its dialog (and a built app).
        QVERIFY(!sidebar->addButton()->isEnabled());
    }

    void clickingSelectsAndHighlights()
    {
        WorkspaceController workspace(sampleProject());
        // Starting from showPlan() means the page view checked after the click comes from the
        // click itself.
        workspace.showPlan();
        WorkspacePage screen(workspace);
        screen.resize(1000, 700);
        screen.show();
        WorkspaceSidebar* sidebar = sidebarOf(screen);
        SidebarPageRow* stock = sidebar->row(u"stock"_s);
        QVERIFY(!stock->isHighlighted());
        QTest::mouseClick(stock, Qt::LeftButton);
        QCOMPARE(workspace.selectedPageId(), std::optional<QString>(u"stock"_s));
        QCOMPARE(workspace.view(), WorkspaceView::page);
        // The highlight may follow the selection only after events run, hence QTRY_VERIFY.
        QTRY_VERIFY(stock->isHighlighted());
        QTest::mouseClick(sidebar->row(u"auth"_s), Qt::LeftButton);
        QCOMPARE(workspace.selectedPageId(), std::optional<QString>(u"auth"_s));
        // Selecting the sign-in row moves the highlight, so at most the selected row is
        // highlighted here.
        QTRY_VERIFY(!stock->isHighlighted());
        QVERIFY(sidebar->row(u"auth"_s)->isHighlighted());
    }

    void hidingAndShowingThePane()
    {
        WorkspaceController workspace(sampleProject());
        WorkspacePage screen(workspace);
        screen.show();
        QVERIFY(workspace.sidebarOpen());
        WorkspaceSidebar* sidebar = sidebarOf(screen);
        QVERIFY(sidebar->isVisible());
        // While open, the pane has exactly kWidth.
        QCOMPARE(sidebar->width(), WorkspaceSidebar::kWidth);
        // The pane slides shut, then goes; it slides open again to its full width.
        sidebar->hideButton()->click();
        QVERIFY(!workspace.sidebarOpen());
        QTRY_VERIFY(!sidebar->isVisible());
        auto* show = screen.findChild<QToolButton*>(u"workspaceShowSidebar"_s);
        // The show button exists on the page and appears only while the pane is hidden.
        QVERIFY(show && show->isVisible());
        show->click();
        QVERIFY(workspace.sidebarOpen());
        // Reopening makes the pane visible at once; its width only reaches kWidth after the slide,
        // hence QTRY_COMPARE.
        QVERIFY(sidebar->isVisible());
        QVERIFY(!show->isVisible());
        QTRY_COMPARE(sidebar->width(), WorkspaceSidebar::kWidth);
    }

    void pageMenus_data()
    {
        QTest::addColumn<QString>("pageId");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("planned page")
            << u"orders"_s
            << QStringList { u"Write with AI"_s, u"Edit details"_s, u"Delete page"_s };
        QTest::newRow("written page")
            << u"items"_s
            << QStringList { u"Rewrite with AI"_s, u"Edit details"_s, u"Delete page"_s };
        QTest::newRow("sign-in page") << u"auth"_s
                                      << QStringList { u"Rewrite with AI"_s, u"Edit details"_s,
                                             u"Authentication options (disabled)"_s,
                                             u"Sign-in layout (disabled)"_s, u"Reset to the default"_s };
    }
    void pageMenus()
    {
        QFETCH(QString, pageId);
        QFETCH(QStringList, items);
        WorkspaceController workspace(sampleProject());
        WorkspacePage screen(workspace);
        // The menu is built without showing the screen. The unique_ptr deletes it when the test
        // ends.
        std::unique_ptr<QMenu> menu(sidebarOf(screen)->pageMenu(pageId));
        QVERIFY(menu);
        QCOMPARE(menuTexts(menu.get()), items);
        // Every disabled entry must explain itself with a tooltip mentioning "later".
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && !action->isEnabled())
                QVERIFY2(action->toolTip().contains(u"later"_s), qPrintable(action->text()));
        }
    }

    void deletingAPageAsksFirst()
    {
        WorkspaceController workspace(sampleProject());
        WorkspacePage screen(workspace);
        screen.resize(1000, 700);
        screen.show();
        WorkspaceSidebar* sidebar = sidebarOf(screen);

        // Cancelled: nothing changes.
        std::unique_ptr<QMenu> menu(sidebar->pageMenu(u"items"_s));
        // Triggering the action opens a confirmation dialog rather than deleting;
        // AppDialog::topmost finds it over the screen.
        actionNamed(menu.get(), u"Delete page"_s)->trigger();
        AppDialog* dialog = AppDialog::topmost(&screen);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Delete Items?"_s);
        QVERIFY(showsText(dialog, u"Its API route file and Flutter feature folder are deleted."_s));
        QCOMPARE(dialog->findChild<QPushButton*>(u"dialogConfirm"_s)->text(), u"Delete"_s);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"dialogCancel"_s), Qt::LeftButton);
        // The dialog may close after events run, so it is polled before the page is checked.
        QTRY_VERIFY(!AppDialog::topmost(&screen));
        QVERIFY(workspace.project().pageById(u"items"_s));

        // Confirmed: the page, its folder and its row go.
        const QDir root(workspace.project().folder);
        // The feature folder is created so the test can see that confirming removes it from disk.
        root.mkpath(u"app/lib/features/items"_s);
        // reset deletes the first menu and takes a fresh one.
        menu.reset(sidebar->pageMenu(u"items"_s));
        actionNamed(menu.get(), u"Delete page"_s)->trigger();
        dialog = AppDialog::topmost(&screen);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"dialogConfirm"_s), Qt::LeftButton);
        // Deletion may finish after events run, hence QTRY_VERIFY.
        QTRY_VERIFY(!workspace.project().pageById(u"items"_s));
        QVERIFY(!root.exists(u"app/lib/features/items"_s));
        QTRY_VERIFY(!sidebar->row(u"items"_s));
        // The remaining rows keep their plan order.
        QCOMPARE(sidebar->pageRowIds(), (QStringList { u"orders"_s, u"stock"_s, u"staff"_s }));
    }

    void resettingSignInAsksFirst()
    {
        WorkspaceController workspace(sampleProject());
        WorkspacePage screen(workspace);
        screen.resize(1000, 700);
        screen.show();
        std::unique_ptr<QMenu> menu(sidebarOf(screen)->pageMenu(u"auth"_s));
        // The sign-in page can be reset but never deleted.
        QVERIFY(!actionNamed(menu.get(), u"Delete page"_s));
        actionNamed(menu.get(), u"Reset to the default"_s)->trigger();
        AppDialog* dialog = AppDialog::topmost(&screen);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Reset authentication?"_s);
        QVERIFY(showsText(dialog,
            u"The authentication screens and their API (app/lib/features/auth/ and api/src/routes/auth.js) "
            u"are "
            "replaced by the default ones: sign-in and registration, following the authentication options."_s));
        QCOMPARE(dialog->findChild<QPushButton*>(u"dialogConfirm"_s)->text(), u"Reset"_s);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"dialogCancel"_s), Qt::LeftButton);
        QTRY_VERIFY(!AppDialog::topmost(&screen));
        // Cancelling must leave the workspace not busy.
        QVERIFY(!workspace.isBusy());
    }

    void sharedFilesThatExist()
    {
        VelmoraProject project = sampleProject();
        // The test marks the project scaffolded and creates real files on disk. Two under app/lib
        // go to the shared UI section and two under api/src to the shared API section.
        project.scaffolded = true;
        const QDir root(project.folder);
        const QStringList present { u"app/lib/main.dart"_s, u"app/lib/core/api_client.dart"_s,
            u"api/src/server.js"_s, u"api/src/db.js"_s };
        for (const QString& path : present) {
            // The parent folder is made first. Opening WriteOnly creates an empty file, which
            // QFile closes when it goes out of scope.
            root.mkpath(QFileInfo(root.filePath(path)).path());
            QFile file(root.filePath(path));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The folder sits where a file named widgets.dart would be. The exact comparison below
        // shows it is not listed.
        root.mkpath(u"app/lib/core/widgets.dart"_s); // a folder by a file's name is not the file
        WorkspaceController workspace(project);
        WorkspacePage screen(workspace);
        screen.show();
        WorkspaceSidebar* sidebar = sidebarOf(screen);
        QSignalSpy read(sidebar, &WorkspaceSidebar::sharedFilesRead);
        QVERIFY(read.wait());
        // Shown files come in the same order as the present list.
        QCOMPARE(sidebar->sharedFilesShown(), present);
        QVERIFY(sidebar->sharedUiSection()->isVisible());
        // The shared UI section starts closed, so its count text shows "2".
        QVERIFY(!sidebar->sharedUiSection()->isOpen());
        QCOMPARE(sidebar->sharedUiSection()->countText(), u"2"_s);
        QCOMPARE(sidebar->sharedApiSection()->countText(), u"2"_s);

        QStringList opened;
        auto hooks = std::make_shared<WorkspaceHooks>();
        // The hook records the path instead of opening anything, so the click can be checked.
        hooks->openSharedFile = [&](const QString& path) { opened.append(path); };
        sidebar->setHooks(hooks);
        sidebar->sharedApiSection()->setOpen(true);
        QList<QToolButton*> rows;
        // Rows are found by object name within the API section. Each shows only the file name and
        // carries the full relative path as its tooltip.
        for (QToolButton* row : sidebar->sharedApiSection()->findChildren<QToolButton*>(u"sharedFileRow"_s))
            rows.append(row);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.first()->text(), u"server.js"_s);
        QCOMPARE(rows.first()->toolTip(), u"api/src/server.js"_s);
        rows.first()->click();
        QCOMPARE(opened, QStringList { u"api/src/server.js"_s });

        // A file written later shows after the files change.
        QFile later(root.filePath(u"api/src/routes/index.js"_s));
        // The routes folder must exist before the file can be opened for writing.
        root.mkpath(u"api/src/routes"_s);
        QVERIFY(later.open(QIODevice::WriteOnly));
        later.close();
        // Bumping the files revision makes the sidebar read the disk again and emit
        // sharedFilesRead a second time.
        workspace.bumpFilesRevision();
        QVERIFY(read.wait());
        // The API section was opened earlier, so it shows no count now.
        QCOMPARE(sidebar->sharedApiSection()->countText(), QString()); // open now
        QVERIFY(sidebar->sharedFilesShown().contains(u"api/src/routes/index.js"_s));
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(WorkspaceSidebarTest)
#include "tst_workspace_sidebar.moc"
