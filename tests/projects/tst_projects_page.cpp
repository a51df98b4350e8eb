// The projects screen, offscreen: that its pieces reach the flows and show their state. The
// flows themselves are tested without widgets in tst_projects_flows.

#include "controllers/projects_controller.h"
#include "controllers/projects_screen_controller.h"
#include "io_utils.h"
#include "naming.h"
#include "pages/projects/project_card.h"
#include "pages/projects/project_composer.h"
#include "pages/projects/project_widgets.h"
#include "pages/projects_page.h"
#include "projects_test_support.h"
#include "test_support.h"
#include "widgets/app_dialog.h"
#include "widgets/db_settings_form.h"
#include "widgets/studio/segmented_tabs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Velmora;

namespace {

// Checks that the projects screen, built offscreen on a ProjectsController over a temporary
// folder, shows the controller's state and passes clicks and keys on to it. writeProject writes a
// project file into a slug-named folder, stamped a given number of days before a fixed date. When
// built is set, it also adds a table, marks the project scaffolded and adds one generated page,
// which is what gives a card a later stage. cardNames reads the cards back in grid order, so
// comparing its list checks order as well as content. Each test isolates the settings stores and
// replaces the tools on the PATH with fakes.
VelmoraProject writeProject(const QString& root, const QString& name, int daysAgo, bool built)
{
    VelmoraProject project = VelmoraProject::create(QDir(root).filePath(slugify(name)));
    project.name = name;
    if (built) {
        project.tables = { TableInfo { QStringLiteral("users"), {} } };
        project.scaffolded = true;
        PageSpec page;
        page.id = QStringLiteral("orders");
        page.status = PageStatus::generated;
        project.pages = { page };
    }
    project.updatedAt
        = Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 14), QTime(10, 0)).addDays(-daysAgo));
    writeBytesAtomically(project.projectFile(), project.toFileBytes());
    return project;
}

QStringList cardNames(const ProjectsPage& page)
{
    QStringList names;
    for (const ProjectCard* card : page.grid()->cards())
        names.append(card->project().name);
    return names;
}

} // namespace

class ProjectsPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theScreenIsWiredToItsFlows()
    {
        Test::IsolatedStores stores;
        // Only node is given in the map, and the tag below lists npm, Flutter and Git as not
        // found.
        auto tools = std::make_unique<Test::FakeTools>(QMap<QString, int> { { QStringLiteral("node"), 0 } });
        QTemporaryDir root;
        // Room Bookings is three days old and not built, and Clinic Desk is one day old and built.
        // The newer Clinic Desk must therefore come first, with the later stage.
        writeProject(root.path(), QStringLiteral("Room Bookings"), 3, false);
        const VelmoraProject clinic = writeProject(root.path(), QStringLiteral("Clinic Desk"), 1, true);
        ProjectsController projects(root.path());
        // Awaited so the list is read before the page is built on it.
        Test::await(projects.refreshProjects());
        Test::RecordingNavigator navigator;

        QWidget window;
        window.resize(1200, 900);
        auto* page = new ProjectsPage(projects, nullptr, &window);
        page->resize(window.size());
        window.show();
        // The window must be active so the Ctrl+Enter key click later reaches the focused
        // description field.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        ProjectsScreenController& screen = page->screen();

        // The tool tag appears once the check has run; a click checks again.
        QTRY_VERIFY(page->toolTag()->isVisible());
        QCOMPARE(page->toolTag()->text(), QStringLiteral("Not found: npm, Flutter, Git"));
        QCOMPARE(page->toolTag()->toolTip(),
            QStringLiteral("Velmora needs these on the PATH. Click to check again."));
        tools.reset(); // the old fake puts the PATH back first
        // Made only after the old fake is gone, so the recheck finds every tool and the tag stops
        // being clickable.
        tools = std::make_unique<Test::FakeTools>(Test::FakeTools::allThere());
        QTest::mouseClick(page->toolTag(), Qt::LeftButton);
        QTRY_COMPARE(page->toolTag()->text(), QStringLiteral("Node · npm · Flutter · Git"));
        QVERIFY(!page->toolTag()->isClickable());

        // The cards, newest first, three to a row at this width.
        QTRY_VERIFY(page->cardsComplete());
        QCOMPARE(cardNames(*page),
            (QStringList { QStringLiteral("Clinic Desk"), QStringLiteral("Room Bookings") }));
        ProjectCard* first = page->grid()->cards().at(0);
        QCOMPARE(first->stageLabel()->text(), QStringLiteral("Check · all pages written"));
        QCOMPARE(first->stageBar()->index(), 3);
        // Card width and cards per row are both derived from the grid width. The test checks that
        // a grid wider than 700 gives three to a row.
        QCOMPARE(first->width(), ProjectGrid::cardWidthFor(page->grid()->width()));
        QVERIFY(page->grid()->width() > 700);
        QCOMPARE(ProjectGrid::perRowFor(page->grid()->width()), 3);
        QVERIFY(!page->emptyLabel()->isVisible());

        // A starter fills the composer; Ctrl+Enter starts, and a taken name is refused.
        auto* chip = page->starters()->findChild<ClickableTag*>(QStringLiteral("starter:Room bookings"));
        QVERIFY(chip);
        QTest::mouseClick(chip, Qt::LeftButton);
        ProjectComposer* composer = page->composer();
        QCOMPARE(composer->nameField()->text(), QStringLiteral("Room Bookings"));
        QVERIFY(composer->descriptionField()->toPlainText().startsWith(QStringLiteral("A booking system")));
        composer->descriptionField()->setFocus();
        QTest::keyClick(composer->descriptionField(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(page->errorLabel()->text(), QStringLiteral("A project with this name already exists."));
        QVERIFY(page->errorLabel()->isVisible());

        // The other mode: its texts, and the database dialog when no database is chosen.
        Q_EMIT page->modeTabs()->tapped(1);
        QVERIFY(screen.fromDatabase());
        // Switching mode clears the name-taken error from the other mode.
        QTRY_COMPARE(page->errorLabel()->isVisible(), false);
        QVERIFY(page->starters()->isHidden());
        QCOMPARE(composer->startButton()->text(), QStringLiteral("Read the database"));
        QCOMPARE(composer->databaseOption()->title(), QStringLiteral("Your database"));
        // Before a database is chosen, the option shows the default type and host followed by
        // "choose one".
        QCOMPARE(composer->databaseOption()->value(), QStringLiteral("MySQL · localhost / choose one"));
        QVERIFY(composer->sampleDataOption()->isHidden());
        composer->nameField()->clear();
        // The name is cleared in both the field and the screen state, so the start click fails on
        // the missing database and picking one can fill in the name.
        screen.setName(QString());
        QTest::mouseClick(composer->startButton(), Qt::LeftButton);
        QCOMPARE(screen.error(), QStringLiteral("Choose the database to build from."));
        AppDialog* dialog = AppDialog::topmost(&window);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Your database"));
        auto* form = dialog->findChild<DbSettingsForm*>();
        QVERIFY(form);
        // The form opens in the mode for picking an existing database.
        QVERIFY(form->pickExisting());
        form->findChild<QComboBox*>(QStringLiteral("dbDatabase"))
            ->setEditText(QStringLiteral("stock_keeper"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("dialogSave")), Qt::LeftButton);
        QCOMPARE(screen.settings().database, QStringLiteral("stock_keeper"));
        // The name was empty, so it is taken from the database: stock_keeper gives Stock Keeper.
        QCOMPARE(composer->nameField()->text(), QStringLiteral("Stock Keeper"));
        QTRY_COMPARE(composer->databaseOption()->value(), QStringLiteral("MySQL · localhost / stock_keeper"));

        // A card opens its project in the workspace; "Continue" shows the opening meanwhile.
        QTest::mouseClick(first->continueButton(), Qt::LeftButton);
        // The recording navigator keeps each open request, so the project passed to the workspace
        // can be checked by uid.
        QTRY_COMPARE(navigator.opened.size(), 1);
        QCOMPARE(navigator.opened.constFirst().project.uid, clinic.uid);
        QTRY_VERIFY(!first->isOpening());
        // Returns from the workspace route so the page is current again for the delete below.
        Navigator::instance().back();

        // Deleting asks first, then removes the folder and the card.
        first->actionsButton()->menu()->actions().at(1)->trigger();
        AppDialog* confirm = AppDialog::topmost(&window);
        QVERIFY(confirm);
        QCOMPARE(confirm->title(), QStringLiteral("Delete Clinic Desk?"));
        QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("dialogConfirm")), Qt::LeftButton);
        // Both checks poll, because the folder removal and the list refresh finish asynchronously.
        QTRY_VERIFY(!QFileInfo::exists(clinic.folder));
        QTRY_COMPARE(cardNames(*page), QStringList { QStringLiteral("Room Bookings") });
    }

    void theEmptyStates()
    {
        Test::IsolatedStores stores;
        Test::FakeTools tools(Test::FakeTools::allThere());
        QTemporaryDir root;
        ProjectsController projects(root.path());
        // While the first list is read: neither cards nor the empty text. The pool is held busy
        // so the listing cannot finish before the screen is looked at.
        Test::PoolHold hold;
        auto refresh = projects.refreshProjects();
        QVERIFY(projects.loading());
        QWidget window;
        window.resize(1200, 900);
        auto* page = new ProjectsPage(projects, nullptr, &window);
        // While the controller is loading, neither the empty text nor the grid may show.
        QVERIFY(page->emptyLabel()->isHidden());
        QVERIFY(page->grid()->isHidden());
        hold.release();
        // Only after the hold is released can the listing finish; an empty root then brings up the
        // empty text while the grid stays hidden.
        Test::await(std::move(refresh));
        QTRY_VERIFY(!page->emptyLabel()->isHidden());
        QCOMPARE(page->emptyLabel()->text(), QStringLiteral("Your projects will show here."));
        QVERIFY(page->grid()->isHidden());
    }
};

QTEST_MAIN(ProjectsPageTest)
#include "tst_projects_page.moc"
