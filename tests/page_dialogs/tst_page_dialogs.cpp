// The page dialogs against a workspace that asks the local service: the details' Save rules,
// what "Write page" adds and asks the service for, the sign-in dialog's two saves, the role
// chips, and the read-only viewer of shared files.

#include "editors/code_editor.h"
#include "pages/workspace/page_dialogs.h"
#include "pages/workspace/shared_file_dialog.h"
#include "widgets/app_dialog.h"
#include "workspace_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

/// What the router writer was handed for one page.
struct RoutedPage {
    QString title;
    QString route;
    QStringList roles;
    bool requiresAuth = false;
};

// Looks a widget up by object name under root. A miss logs "no <name>" and returns null, so a
// renamed widget shows up in the log before the null use fails the test.
template<typename T> T* child(QWidget* root, const char* name)
{
    auto* found = root->findChild<T*>(QLatin1String(name));
    if (!found)
        qWarning("no %s", name);
    return found;
}

// Left-clicks the push button with that object name, going through child so a wrong name is
// logged.
void click(QWidget* root, const char* name)
{
    QTest::mouseClick(child<QPushButton>(root, name), Qt::LeftButton);
}

// Tries a QLineEdit first and falls back to a QPlainTextEdit, so one call fills single-line fields
// such as pageTitle and multi-line ones such as pagePurpose.
void type(QWidget* root, const char* name, const QString& text)
{
    if (auto* line = root->findChild<QLineEdit*>(QLatin1String(name)))
        line->setText(text);
    else
        child<QPlainTextEdit>(root, name)->setPlainText(text);
}

// Gives the label's text only while the label is visible. A hidden error label that still holds
// old text counts as no error, which compares equal to an empty expected value.
QString shownError(QWidget* root, const char* name)
{
    auto* label = child<QLabel>(root, name);
    return label && label->isVisible() ? label->text() : QString();
}

} // namespace

// Each test builds a project under m_dir and wraps it in a ServiceWorkspace fixture with m_service
// and m_token. It then drives the dialogs through the object names of their widgets and checks
// both the in-memory project and the copy loaded back from disk.
class PageDialogsTest : public Test::ServiceTestCase {
    Q_OBJECT

private Q_SLOTS:
    // The service is started once for the whole test case; if it fails, its error string becomes
    // the failure message.
    void initTestCase() { QVERIFY2(startService(), qPrintable(m_service->errorString())); }
    // Every test gets a fresh host that is shown, so the dialogs parented to it can be visible and
    // take focus, which the focusWidget checks need.
    void init()
    {
        startTest();
        m_host = std::make_unique<QWidget>();
        m_host->resize(1200, 900);
        m_host->show();
    }
    void cleanup()
    {
        // The host, and with it every dialog parented to it, is destroyed before endTest runs.
        m_host.reset();
        endTest();
    }

    // A non-empty toast marks a refused save. In that case the expected saved values are the
    // page's originals, "Orders" and "/orders", because nothing may change.
    void detailsSaveRules_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("pickRole"); // empty: none
        QTest::addColumn<bool>("signInSwitch");
        QTest::addColumn<QString>("toast"); // empty: saved
        QTest::addColumn<QString>("savedTitle");
        QTest::addColumn<QString>("savedRoute");
        QTest::addColumn<bool>("savedSignIn");

        // A missing slash is added in front: "orders/:id" is saved as "/orders/:id".
        QTest::newRow("route without a slash gets one")
            << u"Orders"_s << u"orders/:id"_s << QString() << true << QString() << u"Orders"_s
            << u"/orders/:id"_s << true;
        QTest::newRow("route trimmed") << u"Orders"_s << u"  /all-orders  "_s << QString() << true
                                       << QString() << u"Orders"_s << u"/all-orders"_s << true;
        // The second page built by builtProject holds /items. The toast names "/items", so the
        // slash is added before the route is checked for a clash.
        QTest::newRow("route of another page refused")
            << u"Renamed"_s << u"items"_s << QString() << true << u"error: Another page already uses /items"_s
            << u"Orders"_s << u"/orders"_s << true;
        // The sign-in page set up in the test holds /login, so a normal page cannot take that
        // route.
        QTest::newRow("route of the sign-in page refused")
            << u"Renamed"_s << u"/login"_s << QString() << true
            << u"error: Another page already uses /login"_s << u"Orders"_s << u"/orders"_s << true;
        // The page may keep its own route while being renamed, and turning the switch off is saved
        // as false.
        QTest::newRow("its own route kept") << u"Renamed"_s << u"/orders"_s << QString() << false << QString()
                                            << u"Renamed"_s << u"/orders"_s << false;
        // A title that is blank after trimming leaves the old title "Orders" in place.
        QTest::newRow("blank title keeps the old one") << u"   "_s << u"/orders"_s << QString() << true
                                                       << QString() << u"Orders"_s << u"/orders"_s << true;
        // Picking the role "staff" with the switch off still saves requiresAuth as true.
        QTest::newRow("a role requires sign-in") << u"Orders"_s << u"/orders"_s << u"staff"_s << false
                                                 << QString() << u"Orders"_s << u"/orders"_s << true;
        // A title of 200 right-to-left characters is saved whole, with no cut.
        QTest::newRow("long right-to-left title")
            << QString(200, QChar(0x05D0)) << u"/orders"_s << QString() << true << QString()
            << QString(200, QChar(0x05D0)) << u"/orders"_s << true;
    }
    void detailsSaveRules()
    {
        QFETCH(QString, title);
        QFETCH(QString, route);
        QFETCH(QString, pickRole);
        QFETCH(bool, signInSwitch);
        QFETCH(QString, toast);
        QFETCH(QString, savedTitle);
        QFETCH(QString, savedRoute);
        QFETCH(bool, savedSignIn);

        // Two pages plus a sign-in page give the routes that the refusal rows clash with. The two
        // project roles make the role selector appear.
        VelmoraProject project = Test::builtProject(m_dir->path(), { u"orders"_s, u"items"_s });
        project.roles = { u"admin"_s, u"staff"_s };
        project.signIn = PageSpec::signIn();
        Test::ServiceWorkspace fixture(*m_service, m_token, project);
        std::optional<RoutedPage> routed;
        // Copies the orders page as the file writer sees it when rewriteRouter is asked for. The
        // test can then compare what the router got with what was saved.
        fixture.files->onCall = [&routed](const QString& call, const VelmoraProject& seen) -> QCoro::Task<> {
            if (call == u"rewriteRouter"_s) {
                const PageSpec* page = seen.pageById(u"orders"_s);
                routed = RoutedPage { page->title, page->route, page->roles, page->requiresAuth };
            }
            co_return;
        };

        // A QPointer becomes null when the dialog is deleted, which is how a successful save is
        // detected below.
        QPointer<AppDialog> dialog = showPageDetailsDialog(fixture.workspace, u"orders"_s, m_host.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Page details"_s);
        type(dialog, "pageTitle", title);
        type(dialog, "pageRoute", route);
        // The purpose is padded on both sides. On success it must come back trimmed from disk; on
        // a refusal it must stay empty in memory.
        type(dialog, "pagePurpose", u"  Every order, newest first.  "_s);
        // The switch is set before any role is picked, so the role click decides the final
        // requiresAuth.
        child<QAbstractButton>(dialog, "requiresSignIn")->setChecked(signInSwitch);
        if (!pickRole.isEmpty())
            dialog->findChild<RolesSelector*>()->chip(pickRole)->click();
        click(dialog, "dialogConfirm");

        // The in-memory page is checked in both branches: on a refusal it still holds the
        // originals.
        const PageSpec* page = fixture.workspace.project().pageById(u"orders"_s);
        QCOMPARE(page->title, savedTitle);
        QCOMPARE(page->route, savedRoute);
        QCOMPARE(page->requiresAuth, savedSignIn);
        // On a refused save the test checks four things. Exactly one error toast appears, the
        // dialog stays open, purpose is untouched, and the file writer got no call.
        if (!toast.isEmpty()) {
            QCOMPARE(fixture.toasts, QStringList { toast });
            QVERIFY2(dialog && dialog->isVisible(), "a refused route leaves the dialog open to fix it");
            QCOMPARE(page->purpose, QString()); // nothing else changed either
            QCOMPARE(fixture.files->calls, QStringList());
            return;
        }
        // The router rewrite runs after the save returns, so the test polls until the hook has
        // fired. By then the dialog must have been deleted.
        QTRY_VERIFY(routed.has_value());
        QVERIFY(!dialog);
        QCOMPARE(fixture.toasts, QStringList());
        QCOMPARE(routed->title, savedTitle);
        QCOMPARE(routed->route, savedRoute);
        // The router sees only the role picked in the dialog, or none when no role was picked.
        QCOMPARE(routed->roles, pickRole.isEmpty() ? QStringList() : QStringList { pickRole });
        QCOMPARE(routed->requiresAuth, savedSignIn);
        // Loading the project back from disk shows that the route and the trimmed purpose were
        // written, not only held in memory.
        const VelmoraProject saved = Test::await(VelmoraProject::load(m_dir->path()));
        QCOMPARE(saved.pageById(u"orders"_s)->route, savedRoute);
        QCOMPARE(saved.pageById(u"orders"_s)->purpose, u"Every order, newest first."_s);
    }

    void detailsKeepTypeAndMenu()
    {
        VelmoraProject project = Test::builtProject(m_dir->path(), { u"orders"_s });
        // The page starts as masterDetail, so the selector must open on the stored type rather
        // than a default.
        project.pages[0].pattern = PagePattern::masterDetail;
        Test::ServiceWorkspace fixture(*m_service, m_token, project);
        QPointer<AppDialog> dialog = showPageDetailsDialog(fixture.workspace, u"orders"_s, m_host.get());
        auto* selector = dialog->findChild<PageTypeSelector*>();
        QCOMPARE(selector->pattern(), PagePattern::masterDetail);
        // The type combo offers six entries.
        QCOMPARE(selector->combo()->count(), 6);
        selector->combo()->setCurrentText(u"Dashboard"_s);
        // One click toggles the box. Since the saved value is false, the box opened checked.
        child<QAbstractButton>(dialog, "showInMenu")->click();
        click(dialog, "dialogConfirm");
        // The only call the file writer gets is rewriteRouter; no page code is asked for.
        QTRY_COMPARE(fixture.files->calls, QStringList { u"rewriteRouter"_s });
        const VelmoraProject saved = Test::await(VelmoraProject::load(m_dir->path()));
        QCOMPARE(saved.pages[0].pattern, PagePattern::dashboard);
        QCOMPARE(saved.pages[0].showInMenu, false);
    }

    // The chips list the project's roles first, then any role found only on the page, in the
    // page's order. The chosen roles are the page's own. For example, project admin, staff and
    // page auditor, staff give the chips admin, staff, auditor, with staff and auditor chosen.
    void rolesSelectorFollowsTheRoles_data()
    {
        QTest::addColumn<QStringList>("projectRoles");
        QTest::addColumn<QStringList>("pageRoles");
        QTest::addColumn<QStringList>("chips"); // empty: no selector
        QTest::addColumn<QStringList>("chosen");
        QTest::newRow("no roles anywhere")
            << QStringList() << QStringList() << QStringList() << QStringList();
        QTest::newRow("the project's roles") << QStringList { u"admin"_s, u"staff"_s } << QStringList()
                                             << QStringList { u"admin"_s, u"staff"_s } << QStringList();
        QTest::newRow("the page's own role after the project's")
            << QStringList { u"admin"_s, u"staff"_s } << QStringList { u"auditor"_s, u"staff"_s }
            << QStringList { u"admin"_s, u"staff"_s, u"auditor"_s }
            << QStringList { u"staff"_s, u"auditor"_s };
        // The selector appears even when only the page has roles.
        QTest::newRow("only the page has roles") << QStringList() << QStringList { u"owner"_s }
                                                 << QStringList { u"owner"_s } << QStringList { u"owner"_s };
    }
    void rolesSelectorFollowsTheRoles()
    {
        QFETCH(QStringList, projectRoles);
        QFETCH(QStringList, pageRoles);
        QFETCH(QStringList, chips);
        QFETCH(QStringList, chosen);
        VelmoraProject project = Test::builtProject(m_dir->path(), { u"orders"_s });
        project.roles = projectRoles;
        project.pages[0].roles = pageRoles;
        Test::ServiceWorkspace fixture(*m_service, m_token, project);

        AppDialog* details = showPageDetailsDialog(fixture.workspace, u"orders"_s, m_host.get());
        auto* selector = details->findChild<RolesSelector*>();
        // No chips means no selector at all, not an empty one.
        QCOMPARE(selector != nullptr, !chips.isEmpty());
        if (selector) {
            QCOMPARE(selector->roles(), chips);
            QCOMPARE(selector->chosenRoles(), chosen);
        }
        // The details dialog is closed before the add dialog opens, so the findChild calls below
        // cannot reach the first dialog's selector.
        details->closeWith();

        // A new page has no roles of its own: only the project's are offered.
        AppDialog* add = showAddPageDialog(fixture.workspace, m_host.get());
        auto* addSelector = add->findChild<RolesSelector*>();
        QCOMPARE(addSelector != nullptr, !projectRoles.isEmpty());
        if (addSelector) {
            QCOMPARE(addSelector->roles(), projectRoles);
            QCOMPARE(addSelector->chosenRoles(), QStringList());
        }
    }

    void addPageNeedsATitleAndADescription_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("titleError");
        QTest::addColumn<QString>("descriptionError");
        // The title is blank after trimming, so only the title error shows.
        QTest::newRow("blank title") << u"   "_s << u"Shows bookings."_s << u"Give the page a title."_s
                                     << QString();
        // A description of only a space and a newline counts as blank, so only the description
        // error shows.
        QTest::newRow("blank description")
            << u"Calendar"_s << u" \n "_s << QString() << u"Say what the page should do."_s;
    }
    void addPageNeedsATitleAndADescription()
    {
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(QString, titleError);
        QFETCH(QString, descriptionError);
        Test::ServiceWorkspace fixture(
            *m_service, m_token, Test::builtProject(m_dir->path(), { u"orders"_s }));
        QPointer<AppDialog> dialog = showAddPageDialog(fixture.workspace, m_host.get());
        // The title field has focus when the dialog opens. This relies on the host being shown in
        // init.
        QCOMPARE(m_host->focusWidget(), child<QWidget>(dialog, "pageTitle"));
        type(dialog, "pageTitle", title);
        type(dialog, "pagePurpose", description);
        click(dialog, "dialogConfirm");
        // A failed check keeps the dialog open and adds no page: the count stays at the one built
        // page.
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(shownError(dialog, "pageTitleError"), titleError);
        QCOMPARE(shownError(dialog, "pagePurposeError"), descriptionError);
        QCOMPARE(fixture.workspace.project().pages.size(), 1);
    }

    void addPageWritesTheNewPage()
    {
        // The script's name matches the id the dialog derives from the title: "  Room Calendar "
        // becomes room_calendar, which is checked below.
        m_service->writeScript(u"page-code/room_calendar.json"_s,
            Json { { "data",
                { { "notes", "" },
                    { "files",
                        { Json { { "path", "app/lib/features/room_calendar/room_calendar_page.dart" },
                            { "content", "// the calendar\n" } } } } } } });
        VelmoraProject project = Test::builtProject(m_dir->path(), { u"orders"_s });
        project.roles = { u"admin"_s, u"staff"_s };
        Test::ServiceWorkspace fixture(*m_service, m_token, project);
        QPointer<AppDialog> dialog = showAddPageDialog(fixture.workspace, m_host.get());
        QCOMPARE(dialog->title(), u"Add a page"_s);
        type(dialog, "pageTitle", u"  Room Calendar "_s);
        type(dialog, "pagePurpose", u"This week's bookings by room."_s);
        dialog->findChild<PageTypeSelector*>()->setPattern(PagePattern::dashboard);
        dialog->findChild<RolesSelector*>()->chip(u"staff"_s)->click();
        child<QAbstractButton>(dialog, "showInMenu")->click();
        click(dialog, "dialogConfirm");
        // Confirming either deletes the dialog or hides it.
        QVERIFY(!dialog || !dialog->isVisible());

        // The service answered a page-code request for the new page: its scripted file arrives.
        QTRY_COMPARE(fixture.file(u"app/lib/features/room_calendar/room_calendar_page.dart"_s),
            u"// the calendar\n"_s);
        // The service log shows that the page-code request went through and was answered with 200.
        QVERIFY(m_service->log().contains(u"POST /v1/ai/page-code 200"_s));
        const PageSpec* page = fixture.workspace.project().pageById(u"room_calendar"_s);
        QVERIFY(page);
        // The status changes only after the scripted files have been written, so the test polls
        // for it.
        QTRY_COMPARE(page->status, PageStatus::generated);
        // The writing flow has to end before the fields are checked and before the fixture is
        // destroyed.
        waitForTheWriting(fixture, u"Writing Room Calendar"_s);
        // The title is stored trimmed.
        QCOMPARE(page->title, u"Room Calendar"_s);
        QCOMPARE(page->purpose, u"This week's bookings by room."_s);
        QCOMPARE(page->pattern, PagePattern::dashboard);
        QCOMPARE(page->roles, QStringList { u"staff"_s });
        QCOMPARE(page->showInMenu, false);
        // The new page is appended after the existing pages.
        QCOMPARE(fixture.workspace.project().pages.last().id, u"room_calendar"_s);
    }

    void signInDetailsSaveOrRewrite_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("save") << u"dialogSave"_s << false;
        QTest::newRow("save and rewrite") << u"dialogSaveAndRewrite"_s << true;
    }
    // The sign-in page's details have two save buttons. Only "save and rewrite" also asks the
    // service for new sign-in page code; both rewrite the router.
    void signInDetailsSaveOrRewrite()
    {
        QFETCH(QString, button);
        QFETCH(bool, rewritten);
        m_service->writeScript(u"page-code/auth.json"_s,
            Json { { "data",
                { { "notes", "" },
                    { "files",
                        { Json { { "path", "app/lib/features/auth/auth_page.dart" },
                            { "content", "// new sign-in\n" } } } } } } });
        VelmoraProject project = Test::builtProject(m_dir->path(), { u"orders"_s });
        project.signIn = PageSpec::signIn();
        Test::ServiceWorkspace fixture(*m_service, m_token, project);

        // Its details are the Authentication dialog.
        QPointer<AppDialog> dialog = showPageDetailsDialog(fixture.workspace, u"auth"_s, m_host.get());
        QCOMPARE(dialog->title(), u"Authentication"_s);
        QCOMPARE(m_host->focusWidget(), child<QWidget>(dialog, "signInPurpose"));
        // A blank purpose is refused with a visible error, and the stored purpose stays the
        // default from PageSpec::signIn().
        type(dialog, "signInPurpose", u"  "_s);
        click(dialog, "dialogSave");
        QVERIFY(!shownError(dialog, "signInPurposeError").isEmpty());
        QCOMPARE(fixture.workspace.project().signIn->purpose, PageSpec::signIn().purpose);

        const QString purpose = u"Customers sign up with name, email and phone."_s;
        // The trailing newline is trimmed away before the purpose is stored, as the next
        // comparisons show.
        type(dialog, "signInPurpose", purpose + u"\n"_s);
        QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        QCOMPARE(fixture.workspace.project().signIn->purpose, purpose);
        // Both buttons lead to a router rewrite.
        QTRY_VERIFY(fixture.files->calls.contains(u"rewriteRouter"_s));
        if (rewritten) {
            QTRY_COMPARE(fixture.file(u"app/lib/features/auth/auth_page.dart"_s), u"// new sign-in\n"_s);
            waitForTheWriting(fixture, u"Writing Authentication"_s);
        } else {
            // A plain save writes no sign-in page code, even after the workspace is idle again.
            QTRY_VERIFY(!fixture.workspace.isBusy());
            QVERIFY(!fixture.exists(u"app/lib/features/auth/auth_page.dart"_s));
        }
        const VelmoraProject saved = Test::await(VelmoraProject::load(m_dir->path()));
        QCOMPARE(saved.signIn->purpose, purpose);
    }

    void closingTheWorkspaceClosesItsDialogs()
    {
        auto fixture = std::make_unique<Test::ServiceWorkspace>(
            *m_service, m_token, Test::builtProject(m_dir->path(), { u"orders"_s }));
        QPointer<AppDialog> add = showAddPageDialog(fixture->workspace, m_host.get());
        QPointer<AppDialog> details = showPageDetailsDialog(fixture->workspace, u"orders"_s, m_host.get());
        // The spy is attached before the fixture goes, so the finished signal from the teardown is
        // caught.
        QSignalSpy finished(add.data(), &AppDialog::finished);
        // Unsaved input in the add dialog does not keep it open when the workspace closes.
        type(add, "pageTitle", u"Calendar"_s);
        fixture.reset();
        // The add dialog finishes exactly once, and already by the time reset returns.
        QCOMPARE(finished.size(), 1);
        // Deleting the dialogs may come after reset returns, so the test polls until both pointers
        // are null.
        QTRY_VERIFY(!add && !details);
    }

    void readsSharedFilesInsideTheProjectOnly_data()
    {
        QTest::addColumn<QString>("path");
        // Every path is relative to the project folder built by sharedFilesProject.
        QTest::addColumn<QString>("error"); // empty: read
        const QString outside = u"This file is outside the project folder, so it is not shown."_s;
        QTest::newRow("inside") << u"app/lib/main.dart"_s << QString();
        // A link whose target lies inside the project is read like the file itself.
        QTest::newRow("link inside the project") << u"app/lib/inner_link.dart"_s << QString();
        QTest::newRow("parent folder") << u"../outside.dart"_s << outside;
        // Entering app and then climbing two levels up ends outside the project, so it is refused.
        QTest::newRow("climbing back in and out") << u"app/../../outside.dart"_s << outside;
        QTest::newRow("absolute") << u"/etc/hostname"_s << outside;
        // Links are resolved before the check. A link to a file outside is refused even though the
        // link itself sits inside.
        QTest::newRow("link out") << u"app/lib/outer_link.dart"_s << outside;
        // A file reached through a linked folder that points outside is refused as well.
        QTest::newRow("through a linked folder") << u"app/linked/outside.dart"_s << outside;
        QTest::newRow("missing") << u"app/lib/gone.dart"_s << u"The file does not exist any more."_s;
        QTest::newRow("a folder") << u"app/lib"_s << u"This is not a file."_s;
    }
    void readsSharedFilesInsideTheProjectOnly()
    {
        QFETCH(QString, path);
        QFETCH(QString, error);
        const QString project = sharedFilesProject();
        const SharedFileText read = readSharedFile(project, path);
        QCOMPARE(read.error, error);
        // Text comes back only on success; every error case returns empty text.
        QCOMPARE(read.text, error.isEmpty() ? u"void main() => runApp(const App());\n"_s : QString());
    }

    void sharedFileDialogShowsTheFile()
    {
        const QString project = sharedFilesProject();
        QPointer<AppDialog> dialog = showSharedFileDialog(project, u"app/lib/main.dart"_s, m_host.get());
        QCOMPARE(dialog->title(), u"main.dart"_s);
        // The viewer's card is made 1000 wide.
        QCOMPARE(dialog->card()->width(), 1000);
        QCOMPARE(child<QLabel>(dialog, "sharedFileNote")->text(),
            u"app/lib/main.dart · read-only. Shared wiring is written from templates; pages build on it but "
            u"never change it."_s);
        auto* editor = dialog->findChild<CodeEditor*>();
        // The file text reaches the editor after the dialog opens, so the test polls for it.
        QTRY_COMPARE(editor->text(), u"void main() => runApp(const App());\n"_s);
        QVERIFY(editor->isReadOnly());
        QCOMPARE(editor->language(), CodeEditor::Language::dart);

        // A refused path still opens a dialog. It shows the message in sharedFileMessage and
        // leaves the editor hidden and empty.
        QPointer<AppDialog> refused
            = showSharedFileDialog(project, u"app/lib/outer_link.dart"_s, m_host.get());
        auto* message = child<QLabel>(refused, "sharedFileMessage");
        QTRY_COMPARE(message->text(), u"This file is outside the project folder, so it is not shown."_s);
        QVERIFY(!refused->findChild<CodeEditor*>()->isVisible());
        QCOMPARE(refused->findChild<CodeEditor*>()->text(), QString());
    }

private:
    /// Waits until the flow that writes a page has ended, so the workspace can go.
    static void waitForTheWriting(Test::ServiceWorkspace& fixture, const QString& label)
    {
        // Both conditions sit in one poll. The label proves the writing flow has started, so an
        // idle workspace from before the flow began cannot pass the check.
        QTRY_VERIFY(fixture.busyLabels.contains(label) && !fixture.workspace.isBusy());
    }

    /// A project folder with app/lib/main.dart, a link to it, a link to a file outside and a
    /// linked folder outside.
    QString sharedFilesProject() const
    {
        // outside.dart is written next to the project folder, which "../outside.dart" reaches. A
        // second copy goes in a separate outside folder, which the linked folder points at. All
        // copies share main.dart's text.
        const QString project = m_dir->filePath(u"project"_s);
        const QString outside = m_dir->filePath(u"outside"_s);
        const QString text = u"void main() => runApp(const App());\n"_s;
        Test::writeText(project + u"/app/lib/main.dart"_s, text);
        Test::writeText(m_dir->filePath(u"outside.dart"_s), text);
        Test::writeText(outside + u"/outside.dart"_s, text);
        QFile::link(project + u"/app/lib/main.dart"_s, project + u"/app/lib/inner_link.dart"_s);
        QFile::link(m_dir->filePath(u"outside.dart"_s), project + u"/app/lib/outer_link.dart"_s);
        QFile::link(outside, project + u"/app/linked"_s);
        return project;
    }

    // The parent of every dialog the tests open; it is replaced in init and destroyed in cleanup.
    std::unique_ptr<QWidget> m_host;
};

QTEST_MAIN(PageDialogsTest)
#include "tst_page_dialogs.moc"
