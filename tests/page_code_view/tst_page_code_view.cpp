// The page code view on a real workspace and a written project on disk: the header and the
// panel of a page without code, the tabs the workspace remembers across pages, the file tabs,
// unsaved edits kept by the workspace and saved file by file (checked on disk), the opened
// problem switching tab and file, and the question asked before a workspace with unsaved code is
// left or its window closed.

#include "controllers/workspace_controller.h"
#include "core/toasts.h"
#include "editors/code_editor.h"
#include "pages/workspace/page_code_header.h"
#include "pages/workspace/page_code_panels.h"
#include "pages/workspace/page_code_view.h"
#include "pages/workspace/unsaved_code_question.h"
#include "widgets/app_dialog.h"
#include "widgets/studio/segmented_tabs.h"
#include "widgets/studio/tag.h"
#include "workspace_fixture.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

// Paths are relative to the project folder. The orders page has an entry file, a second UI file
// and a route file; tasks has only its entry file.
const QString kEntry = u"app/lib/features/orders/orders_page.dart"_s;
const QString kCard = u"app/lib/features/orders/widgets/order_card.dart"_s;
const QString kRoute = u"api/src/routes/orders.js"_s;
const QString kTasksEntry = u"app/lib/features/tasks/tasks_page.dart"_s;

/// A header's texts and switches as one line: "title | route | access | write label (on/off)".
QString describeHeader(const PageCodeHeader& header)
{
    return u"%1 | %2 | %3 | %4 (%5)"_s.arg(header.titleLabel()->text(), header.routeTag()->text(),
        header.accessTag()->text(), header.writeButton()->text(),
        header.writeButton()->isEnabled() ? u"on"_s : u"off"_s);
}

/// The visible actions of the header's "More" menu.
QStringList moreActions(const PageCodeHeader& header)
{
    QStringList shown;
    // Hidden actions are skipped, so each kind of page lists only its own entries.
    for (const QAction* action : header.moreMenu()->actions()) {
        if (action->isVisible())
            shown.append(action->text());
    }
    return shown;
}

} // namespace

class PageCodeViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // No language server is installed or started here: without npm or flutter on the PATH
        // the editors say so at once.
        m_noTools = std::make_unique<QTemporaryDir>();
        // The quiet build check after a save finds the flutter stand-in (with what its script
        // runs) and node, but no npm, so no language server is installed.
        const QString bin = QDir(Test::supportDir()).filePath(u"bin"_s);
        // Links the test's flutter script into the folder. The other tools are linked from
        // wherever the system has them, and the test fails if one is missing.
        QVERIFY(QFile::link(QDir(bin).filePath(u"flutter"_s), m_noTools->filePath(u"flutter"_s)));
        for (const QString& tool : { u"node"_s, u"bash"_s, u"find"_s, u"sort"_s, u"awk"_s, u"wc"_s }) {
            const QString found = QStandardPaths::findExecutable(tool);
            QVERIFY2(!found.isEmpty(), qPrintable(tool));
            QVERIFY(QFile::link(found, m_noTools->filePath(tool)));
        }
        // PATH now holds only this folder for the rest of the run, so npm cannot be found.
        qputenv("PATH", m_noTools->path().toLocal8Bit());
    }

    void init()
    {
        // Each test gets fresh stores, a new project folder with orders and tasks pages and their
        // files, a new workspace, an empty toast list and a shown host widget.
        m_stores = std::make_unique<Test::IsolatedStores>();
        m_dir = std::make_unique<QTemporaryDir>();
        VelmoraProject project = Test::writtenProject(m_dir->path(), { u"orders"_s, u"tasks"_s });
        PageSpec& orders = project.pages[0];
        orders.purpose = u"Every order of the shop, newest first."_s;
        // These endpoints are what the no-code panel and the plan tab show, under the /api/orders
        // prefix.
        orders.endpoints = { PageEndpoint { u"GET"_s, u"/"_s, u"The orders"_s },
            PageEndpoint { u"PATCH"_s, u"/:id"_s, u"Marks one shipped"_s } };
        m_workspace = std::make_unique<WorkspaceController>(project);
        put(kRoute, u"router.get('/', list);\n"_s);
        put(kEntry, u"class OrdersPage {}\n"_s);
        put(kCard, u"class OrderCard {}\n"_s);
        put(kTasksEntry, u"class TasksPage {}\n"_s);
        m_toasts.clear();
        // Each toast is recorded as one line, so tests can compare what the user was told.
        connect(&Toasts::instance(), &Toasts::posted, this,
            [this](Toasts::Kind kind, const QString& title, const QString& text) {
                m_toasts << Test::describeToast(kind, title, text);
            });
        m_host = std::make_unique<QWidget>();
        m_host->resize(1200, 800);
        m_host->show();
    }

    void cleanup()
    {
        // Disconnects first so that toasts from a workspace still finishing do not land in the
        // next test's list.
        disconnect(&Toasts::instance(), nullptr, this, nullptr);
        Registry::clear();
        // The host and the widgets under it go before the workspace they read from.
        m_host.reset();
        // As the route does: a flow still running (a check after a save) takes it down when done.
        if (m_workspace)
            m_workspace.release()->close();
        m_stores.reset();
        m_dir.reset();
    }

    void header_data()
    {
        QTest::addColumn<QString>("pageId");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("more");

        // A written page offers Rewrite page, and while the workspace is busy that button is off.
        // A planned page offers Write with AI. The sign-in page's menu offers a reset in place of
        // delete.
        QTest::newRow("written page")
            << u"orders"_s << false << u"Orders | /orders | signed in | Rewrite page (on)"_s
            << QStringList { u"Delete page"_s };
        QTest::newRow("busy workspace")
            << u"orders"_s << true << u"Orders | /orders | signed in | Rewrite page (off)"_s
            << QStringList { u"Delete page"_s };
        QTest::newRow("planned public page")
            << u"tasks"_s << false << u"Tasks | /tasks | public | Write with AI (on)"_s
            << QStringList { u"Delete page"_s };
        QTest::newRow("sign-in page")
            << u"auth"_s << false << u"Authentication | /login | public | Rewrite page (on)"_s
            << QStringList { u"Reset to the default"_s };
    }
    void header()
    {
        QFETCH(QString, pageId);
        QFETCH(bool, busy);
        QFETCH(QString, shown);
        QFETCH(QStringList, more);
        VelmoraProject& project = m_workspace->project();
        // Makes tasks a planned public page and adds a sign-in page for the auth row.
        project.pages[1].status = PageStatus::planned;
        project.pages[1].requiresAuth = false;
        project.signIn = PageSpec::signIn();
        if (busy)
            m_workspace->setBusy(u"Writing Orders"_s);

        auto view = makeView(pageId);
        QCOMPARE(describeHeader(*view->header()), shown);
        QCOMPARE(moreActions(*view->header()), more);
        // Without a details dialog the button says it comes later.
        QVERIFY(!view->header()->detailsButton()->isEnabled());
    }

    void detailsAndDeleteAreWired()
    {
        // The details hook gets the page id. Delete asks first; once it is confirmed, the page
        // leaves the project and its entry file leaves the disk, and the busy state ends.
        QStringList opened;
        WorkspaceHooks hooks;
        hooks.pageDetails = [&opened](const QString& id) { opened << id; };
        auto view = makeView(u"orders"_s, hooks);
        view->header()->detailsButton()->click();
        QCOMPARE(opened, QStringList { u"orders"_s });

        Q_EMIT view->header()->deleteClicked();
        AppDialog* dialog = AppDialog::topmost(m_host.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Delete Orders?"_s);
        dialog->closeWith(true);
        // Deletion runs after the dialog closes, so the test waits for it.
        QTRY_VERIFY(!m_workspace->project().pageById(u"orders"_s));
        QTRY_VERIFY(!m_workspace->isBusy());
        QVERIFY(!exists(kEntry));
    }

    void noCode_data()
    {
        QTest::addColumn<bool>("scaffolded");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("writeEnabled");

        QTest::newRow("ready") << true << false << true;
        QTest::newRow("busy") << true << true << false;
        QTest::newRow("no base app") << false << false << false;
    }
    void noCode()
    {
        // With the project folder removed and the page planned, the panel replaces the tabs.
        // Writing needs both a base app and an idle workspace.
        QFETCH(bool, scaffolded);
        QFETCH(bool, busy);
        QFETCH(bool, writeEnabled);
        QDir(m_dir->path()).removeRecursively();
        m_workspace->project().scaffolded = scaffolded;
        m_workspace->project().pages[0].status = PageStatus::planned;
        if (busy)
            m_workspace->setBusy(u"Planning"_s);

        auto view = makeView(u"orders"_s);
        PageNoCodePanel* panel = view->noCodePanel();
        QVERIFY(panel->isVisible());
        QVERIFY(!view->tabs()->isVisible());
        QCOMPARE(panel->endpointsLabel()->text(), u"GET /api/orders\nPATCH /api/orders/:id"_s);
        QCOMPARE(panel->writeButton()->isEnabled(), writeEnabled);
        QCOMPARE(panel->baseAppNote()->isVisible(), !scaffolded);
        QCOMPARE(panel->baseAppNote()->text(), u"Create the base app first (Plan stage)."_s);
    }

    void failedNotesShowFourLines()
    {
        // Failed notes are cut to four lines with an ellipsis. Once the page is generated and the
        // revision is bumped, the box hides.
        PageSpec& orders = m_workspace->project().pages[0];
        orders.status = PageStatus::failed;
        orders.notes = u"one\ntwo\nthree\nfour\nfive\nsix"_s;
        auto view = makeView(u"orders"_s);
        QVERIFY(view->notesBox()->isVisible());
        QCOMPARE(view->notesBox()->notes(), u"one\ntwo\nthree\nfour …"_s);

        orders.status = PageStatus::generated;
        m_workspace->bumpRevision();
        QTRY_VERIFY(!view->notesBox()->isVisible());
    }

    void tabIsKeptAcrossPages()
    {
        // The chosen tab is stored in the workspace, so each new view opens on it. The api tab for
        // tasks shows the no-routes label, and the plan tab for orders shows its purpose and
        // endpoints.
        auto view = makeView(u"orders"_s);
        QCOMPARE(view->tab(), CodeTab::ui);
        Q_EMIT view->tabs()->tapped(1);
        QCOMPARE(view->tab(), CodeTab::api);
        // Editors load their files after the view appears, so the test waits before reading the
        // text.
        QTRY_VERIFY(view->isLoaded(CodeTab::api));
        QCOMPARE(view->apiEditor()->text(), u"router.get('/', list);\n"_s);

        // The tasks page has no route file.
        view = makeView(u"tasks"_s);
        QCOMPARE(view->tab(), CodeTab::api);
        QCOMPARE(view->tabs()->selected(), 1);
        QVERIFY(view->noApiLabel()->isVisible());
        QCOMPARE(view->noApiLabel()->text(), u"This page has no API routes."_s);

        view->selectTab(CodeTab::plan);
        view = makeView(u"orders"_s);
        QVERIFY(view->planDetails()->isVisible());
        QCOMPARE(view->planDetails()->field(u"Purpose"_s), u"Every order of the shop, newest first."_s);
        QCOMPARE(view->planDetails()->field(u"Endpoints"_s),
            u"GET /api/orders  The orders\nPATCH /api/orders/:id  Marks one shipped"_s);
    }

    void fileTabsOnlyForTwoOrMoreUiFiles()
    {
        // One UI file gives no file tabs. Two give labels relative to the feature folder, with the
        // entry file selected first.
        auto tasks = makeView(u"tasks"_s);
        QCOMPARE(tasks->uiFiles(), QStringList { kTasksEntry });
        QCOMPARE(tasks->fileTabLabels(), QStringList());
        QTRY_VERIFY(tasks->isLoaded(CodeTab::ui));
        QCOMPARE(tasks->uiEditor()->text(), u"class TasksPage {}\n"_s);

        auto orders = makeView(u"orders"_s);
        QCOMPARE(
            orders->fileTabLabels(), (QStringList { u"orders_page.dart"_s, u"widgets/order_card.dart"_s }));
        QCOMPARE(orders->selectedUiFile(), kEntry);
    }

    void ctrlSSavesTheSelectedFileOnly()
    {
        // Ctrl+S in an editor saves only its open file, and the Save button saves the rest. The
        // count, the bullet marks on the file tabs and the toasts follow each step.
        auto view = makeView(u"orders"_s);
        QTRY_VERIFY(view->isLoaded(CodeTab::ui));
        type(view->uiEditor(), u"// first\n"_s);
        view->selectUiFile(kCard);
        QTRY_VERIFY(view->isLoaded(CodeTab::ui));
        QCOMPARE(view->uiEditor()->text(), u"class OrderCard {}\n"_s);
        type(view->uiEditor(), u"// second\n"_s);
        // The count covers the unsaved files of both tabs.
        QTRY_COMPARE(view->saveButton()->text(), u"Save (2)"_s);
        QVERIFY(view->saveButton()->isVisible());
        QCOMPARE(view->saveButton()->toolTip(), u"Save all (Ctrl+S saves the open file)"_s);
        QCOMPARE(
            view->fileTabLabels(), (QStringList { u"orders_page.dart •"_s, u"widgets/order_card.dart •"_s }));

        QTest::keyClick(view->uiEditor(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(file(kCard), u"// second\nclass OrderCard {}\n"_s);
        QTRY_COMPARE(view->saveButton()->text(), u"Save (1)"_s);
        QCOMPARE(file(kEntry), u"class OrdersPage {}\n"_s);
        // Only the entry file's edit remains in the workspace.
        QCOMPARE(m_workspace->codeEdits().edits().keys(), QStringList { kEntry });
        QCOMPARE(
            view->fileTabLabels(), (QStringList { u"orders_page.dart •"_s, u"widgets/order_card.dart"_s }));
        QCOMPARE(m_toasts, QStringList { u"success: Saved order_card.dart"_s });

        // Shift held is another key: nothing more is saved.
        QTest::keyClick(view->tabs(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(view->saveButton()->text(), u"Save (1)"_s);
        view->saveButton()->click();
        QTRY_COMPARE(file(kEntry), u"// first\nclass OrdersPage {}\n"_s);
        // The button hides once nothing is unsaved.
        QTRY_VERIFY(view->saveButton()->isHidden());
        QCOMPARE(m_toasts.last(), u"success: Saved orders_page.dart"_s);
    }

    void ctrlSSavesWhatTheTabShows_data()
    {
        // Each row lists what stays unsaved after Ctrl+S on that tab. The UI tab saves the
        // selected entry file, the API tab the route file, and the plan tab every file.
        QTest::addColumn<CodeTab>("tab");
        QTest::addColumn<QStringList>("unsaved");

        QTest::newRow("UI tab: the selected file") << CodeTab::ui << QStringList { kRoute, kCard };
        QTest::newRow("API tab: the route file") << CodeTab::api << QStringList { kEntry, kCard };
        QTest::newRow("Plan tab: everything") << CodeTab::plan << QStringList();
    }
    void ctrlSSavesWhatTheTabShows()
    {
        QFETCH(CodeTab, tab);
        QFETCH(QStringList, unsaved);
        CodeEditsState& edits = m_workspace->codeEdits();
        // Seeds three unsaved files through the workspace, without typing.
        for (const QString& path : { kEntry, kCard, kRoute })
            edits.setEdit(path, u"saved"_s);
        m_workspace->viewState().setCodeTab(tab);
        auto view = makeView(u"orders"_s);

        // From anywhere in the window, not only from an editor.
        QTest::keyClick(view->tabs(), Qt::Key_S, Qt::ControlModifier);
        // Waits for the save to finish before comparing.
        QTRY_VERIFY(!edits.saving());
        QTRY_COMPARE(edits.edits().keys(), unsaved);
        for (const QString& path : { kEntry, kCard, kRoute })
            QCOMPARE(file(path) == u"saved"_s, !unsaved.contains(path));
    }

    void anEditTypedWhileSavingStaysUnsaved()
    {
        // The save writes each file's text as it stood when saving began. An edit made during the
        // save is not written and stays unsaved.
        CodeEditsState& edits = m_workspace->codeEdits();
        edits.setEdit(kEntry, u"one"_s);
        edits.setEdit(kCard, u"card"_s);
        auto save = m_workspace->saveEdits();
        // The first file is being written: the user types on.
        edits.setEdit(kEntry, u"one and more"_s);
        QVERIFY(QCoro::waitFor(std::move(save)));
        QCOMPARE(file(kEntry), u"one"_s);
        QCOMPARE(file(kCard), u"card"_s);
        QCOMPARE(edits.edits(), (QMap<QString, QString> { { kEntry, u"one and more"_s } }));
        // Saving more than one file gives a single toast with no file name.
        QCOMPARE(m_toasts, QStringList { u"success: Saved"_s });
    }

    void aFailedSaveKeepsTheRest()
    {
        // A folder where the file should be: the write fails.
        const QString blocked = u"app/lib/features/orders/a_blocked.dart"_s;
        // Named with a_ so it sorts before the card file in the edit map and is written first.
        QVERIFY(QDir(m_dir->path()).mkpath(blocked));
        CodeEditsState& edits = m_workspace->codeEdits();
        edits.setEdit(blocked, u"lost?"_s);
        edits.setEdit(kCard, u"card"_s);
        QVERIFY(!QCoro::waitFor(m_workspace->saveEdits()));
        // After the failure every edit is kept, including ones not yet written, and exactly one
        // error toast names the failing file.
        QCOMPARE(edits.edits().keys(), (QStringList { blocked, kCard }));
        // Saving stopped at the failure, so the card file is unchanged.
        QCOMPARE(file(kCard), u"class OrderCard {}\n"_s);
        QCOMPARE(m_toasts.size(), 1);
        QVERIFY2(m_toasts[0].startsWith(u"error: Could not save a_blocked.dart"_s), qPrintable(m_toasts[0]));
        QVERIFY(!edits.saving());
    }

    void openedProblemShowsItsFile_data()
    {
        // Each row gives the tab shown before, the problem's file and the tab expected after.
        QTest::addColumn<CodeTab>("before");
        QTest::addColumn<QString>("path");
        QTest::addColumn<CodeTab>("tab");

        QTest::newRow("route file") << CodeTab::ui << kRoute << CodeTab::api;
        QTest::newRow("second UI file") << CodeTab::plan << kCard << CodeTab::ui;
    }
    void openedProblemShowsItsFile()
    {
        QFETCH(CodeTab, before);
        QFETCH(QString, path);
        QFETCH(CodeTab, tab);
        // Opening a problem switches to the tab that holds its file and selects that UI file when
        // needed. The editor shows only that file's problems, and the opened problem is then
        // cleared.
        m_workspace->viewState().setCodeTab(before);
        BuildErrors errors;
        const Problem problem { u"Undefined name 'x'."_s, path, 1, 7, true };
        // A second problem in another page's file must not reach this editor.
        errors.problems = { problem, Problem { u"Elsewhere"_s, kTasksEntry, 1, 1, true } };
        m_workspace->check().setBuildErrors(errors);
        auto view = makeView(u"orders"_s);

        m_workspace->check().setOpenedProblem(problem);
        QTRY_COMPARE(view->tab(), tab);
        QTRY_VERIFY(view->isLoaded(tab));
        CodeEditor* editor = tab == CodeTab::api ? view->apiEditor() : view->uiEditor();
        QCOMPARE(editor->path(), QDir(m_dir->path()).filePath(path));
        QTRY_VERIFY(!m_workspace->openedProblem()); // revealed, then cleared
        QCOMPARE(editor->problems(), QList<Problem> { problem });
        if (tab == CodeTab::ui)
            QCOMPARE(view->selectedUiFile(), kCard);
    }

    void editsOutliveTheView()
    {
        // Unsaved text is held by the workspace, not the view. The tasks view still counts it, and
        // a new orders view shows it, while the file on disk stays unchanged.
        auto view = makeView(u"orders"_s);
        QTRY_VERIFY(view->isLoaded(CodeTab::ui));
        type(view->uiEditor(), u"// kept\n"_s);

        view = makeView(u"tasks"_s);
        QCOMPARE(view->saveButton()->text(), u"Save (1)"_s);
        QVERIFY(view->saveButton()->isVisible());

        view = makeView(u"orders"_s);
        QTRY_VERIFY(view->isLoaded(CodeTab::ui));
        QCOMPARE(view->uiEditor()->text(), u"// kept\nclass OrdersPage {}\n"_s);
        QCOMPARE(file(kEntry), u"class OrdersPage {}\n"_s);
    }

    void leaveQuestion_data()
    {
        // Cancel and dismissing both stay, keeping the edit. Discard leaves and drops the edit.
        // Save all writes the edit, then leaves.
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("leaves");
        QTest::addColumn<QString>("onDisk");
        QTest::addColumn<bool>("editKept");

        const QString before = u"class OrdersPage {}\n"_s;
        QTest::newRow("cancel") << u"unsavedCancel"_s << false << before << true;
        QTest::newRow("dismissed") << QString() << false << before << true;
        QTest::newRow("discard") << u"unsavedDiscard"_s << true << before << false;
        QTest::newRow("save all") << u"unsavedSaveAll"_s << true << u"changed"_s << false;
    }
    void leaveQuestion()
    {
        QFETCH(QString, button);
        QFETCH(bool, leaves);
        QFETCH(QString, onDisk);
        QFETCH(bool, editKept);
        m_workspace->codeEdits().setEdit(kEntry, u"changed"_s);

        // The dialog is up before it is answered. The task's result says whether leaving may go
        // on.
        auto settle = settleUnsavedCode(m_workspace.get(), m_host.get());
        AppDialog* dialog = AppDialog::topmost(m_host.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Save your changes?"_s);
        if (button.isEmpty())
            dialog->closeWith();
        else
            dialog->findChild<QPushButton*>(button)->click();
        QCOMPARE(QCoro::waitFor(std::move(settle)), leaves);
        QCOMPARE(file(kEntry), onDisk);
        QCOMPARE(m_workspace->codeEdits().hasEdits(), editKept);
    }

    void leavingWithoutEditsAsksNothing()
    {
        // With no edits the task resolves true without showing a dialog.
        QVERIFY(QCoro::waitFor(settleUnsavedCode(m_workspace.get(), m_host.get())));
        QVERIFY(!AppDialog::topmost(m_host.get()));
    }

    void aFailedSaveStays()
    {
        // When save all fails, leaving is refused and the file stays dirty.
        const QString blocked = u"app/lib/features/orders/a_blocked.dart"_s;
        QVERIFY(QDir(m_dir->path()).mkpath(blocked));
        m_workspace->codeEdits().setEdit(blocked, u"x"_s);
        auto settle = settleUnsavedCode(m_workspace.get(), m_host.get());
        AppDialog::topmost(m_host.get())->findChild<QPushButton*>(u"unsavedSaveAll"_s)->click();
        QVERIFY(!QCoro::waitFor(std::move(settle)));
        QVERIFY(m_workspace->codeEdits().isDirty(blocked));
    }

    void closingTheWindowAsksFirst()
    {
        Registry::put<WorkspaceController>(m_workspace.get());
        // Parented to the host, so it is deleted along with the host.
        new WindowCloseGuard(m_host.get());
        m_workspace->codeEdits().setEdit(kEntry, u"changed"_s);

        // The close is refused at once and the question appears afterwards, so the test waits for
        // the dialog.
        QVERIFY(!m_host->close());
        QVERIFY(m_host->isVisible());
        AppDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = AppDialog::topmost(m_host.get())));
        dialog->findChild<QPushButton*>(u"unsavedCancel"_s)->click();
        QTRY_VERIFY(!AppDialog::topmost(m_host.get()));
        QVERIFY(m_host->isVisible());

        // Asked again once the first answer is through.
        QTRY_VERIFY(!m_host->close() && (dialog = AppDialog::topmost(m_host.get())));
        dialog->findChild<QPushButton*>(u"unsavedSaveAll"_s)->click();
        // After save all the window closes by itself, with the edit written to disk.
        QTRY_VERIFY(!m_host->isVisible());
        QCOMPARE(file(kEntry), u"changed"_s);
    }

private:
    std::unique_ptr<PageCodeView> makeView(const QString& pageId, const WorkspaceHooks& hooks = {})
    {
        // Sized to the host and shown so that visibility checks mean something. When a test
        // assigns a new view, the old one is deleted only after the new one exists.
        auto view = std::make_unique<PageCodeView>(*m_workspace, pageId, hooks, m_host.get());
        view->resize(m_host->size());
        view->show();
        return view;
    }
    // Paths are relative to the project folder.
    QString file(const QString& path) const { return Test::readText(QDir(m_dir->path()).filePath(path)); }
    bool exists(const QString& path) const { return QFileInfo::exists(QDir(m_dir->path()).filePath(path)); }
    void put(const QString& path, const QString& text) const
    {
        QVERIFY(Test::writeText(QDir(m_dir->path()).filePath(path), text));
    }
    /// Types at the start of the editor, as the user does.
    static void type(CodeEditor* editor, const QString& text)
    {
        // Types every character but the last as keys, then presses Return for the trailing
        // newline, and checks that the text landed at the start. The text must therefore end in a
        // newline.
        editor->setFocus();
        editor->setCursorPosition(0, 0);
        QTest::keyClicks(editor, text.left(text.size() - 1));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(editor->text().left(text.size()), text);
    }

    // Holds the links that make up PATH for the whole run.
    std::unique_ptr<QTemporaryDir> m_noTools;
    std::unique_ptr<Test::IsolatedStores> m_stores;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Made fresh in init. cleanup hands it to close rather than deleting it.
    std::unique_ptr<WorkspaceController> m_workspace;
    std::unique_ptr<QWidget> m_host;
    // Toasts posted during the current test, in the form the test helper describes them.
    QStringList m_toasts;
};

// Builds a main with a widget application, which the views need.
QTEST_MAIN(PageCodeViewTest)
#include "tst_page_code_view.moc"
