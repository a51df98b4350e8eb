// What the projects screen derives from state: the design summary, the card's stage, the texts
// of the options and cards; and the tool check, run against scripts named node, npm, flutter and
// git on a PATH of the test's own.

#include "controllers/projects_controller.h"
#include "controllers/projects_screen_controller.h"
#include "controllers/tool_check.h"
#include "projects_test_support.h"
#include "test_support.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;

// Registering both types with Qt's meta-type system lets QTest::addColumn and QFETCH carry whole
// designs and projects as columns of the data-driven tests below.
Q_DECLARE_METATYPE(Velmora::AppDesign)
Q_DECLARE_METATYPE(Velmora::VelmoraProject)

namespace {

// Builds a page spec with only an id and a status set, leaving every other field at its default;
// the stage rows below vary only these two.
PageSpec page(const QString& id, PageStatus status)
{
    PageSpec spec;
    spec.id = id;
    spec.status = status;
    return spec;
}

} // namespace

class ProjectsRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a design with its expected summary. Nothing chosen gives "Velmora picks"; one
    // or two chosen parts are named and joined by " · "; past two, the first two are named and the
    // rest are counted. The named parts follow a fixed order, in which the UI style comes before
    // the seed colour and the navigation layout comes before the colour.
    void designSummary_data()
    {
        QTest::addColumn<AppDesign>("design");
        QTest::addColumn<QString>("summary");

        // A design left entirely at its defaults counts as nothing chosen.
        QTest::newRow("nothing chosen") << AppDesign() << "Velmora picks";
        AppDesign style;
        style.uiStyle = UiStyle::materialYou;
        QTest::newRow("one part") << style << "Material You";
        AppDesign two = style;
        two.seedColor = QStringLiteral("#2563EB");
        QTest::newRow("two parts") << two << "Material You · #2563EB";
        AppDesign all;
        all.seedColor = QStringLiteral("#DC2626");
        all.uiStyle = UiStyle::flat;
        all.navLayout = NavLayout::tabs;
        all.iconSet = IconSet::lucide;
        all.noticeStyle = NoticeStyle::banner;
        all.themeMode = AppThemeMode::dark;
        // Setting themeSwitch to false counts as a chosen part, so seven fields are set here: two
        // are named and the other five become "+5 more".
        all.themeSwitch = false;
        QTest::newRow("all seven, first two named") << all << "Flat · Bottom tabs · +5 more";
        AppDesign tail;
        tail.iconSet = IconSet::cupertino;
        tail.noticeStyle = NoticeStyle::toast;
        tail.themeMode = AppThemeMode::light;
        tail.themeSwitch = false;
        // Four parts are set here. The icon set and notice style come first and are named; the
        // theme mode and switch fold into "+2 more".
        QTest::newRow("the later parts, in order") << tail << "Cupertino icons · Toast · +2 more";
        AppDesign modes;
        modes.themeMode = AppThemeMode::dark;
        modes.themeSwitch = false;
        QTest::newRow("mode and switch") << modes << "Dark mode · No theme switch";
        AppDesign unlisted;
        unlisted.signInLayout = SignInLayout::split;
        unlisted.transition = AppTransition::zoom;
        // Setting the sign-in layout and the transition still yields the nothing-chosen text, so
        // these two fields are outside the count.
        QTest::newRow("sign-in layout and motion are not summed up") << unlisted << "Velmora picks";
    }

    void designSummary()
    {
        QFETCH(AppDesign, design);
        QFETCH(QString, summary);
        // The Velmora:: qualifier is needed because this slot is also named designSummary;
        // unqualified lookup inside the class would find the slot first.
        QCOMPARE(Velmora::designSummary(design), summary);
    }

    // All rows mutate one project in place, and each row copies it at that point, so the order of
    // the steps matters. The precedence shown is: no tables (0), then not scaffolded (0), then no
    // pages (1), then Build with a count of written pages (2), then Check (3).
    void cardStage_data()
    {
        QTest::addColumn<VelmoraProject>("project");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");

        VelmoraProject project;
        QTest::newRow("no tables") << project << 0 << "Data · no tables yet";
        project.scaffolded = true;
        project.pages = { page(QStringLiteral("a"), PageStatus::generated) };
        // Even a scaffolded project with a generated page stays at stage 0 while its table list is
        // empty.
        QTest::newRow("no tables comes first") << project << 0 << "Data · no tables yet";
        project.tables = { TableInfo { QStringLiteral("users"), {} } };
        project.scaffolded = false;
        QTest::newRow("not scaffolded") << project << 0 << "Data · base app not created";
        project.scaffolded = true;
        project.pages.clear();
        // With a sign-in page set but pages empty, the stage is still "no pages yet".
        project.signIn = PageSpec::signIn();
        QTest::newRow("no pages (the sign-in page does not count)") << project << 1 << "Plan · no pages yet";
        project.pages = { page(QStringLiteral("a"), PageStatus::generated),
            page(QStringLiteral("b"), PageStatus::failed), page(QStringLiteral("c"), PageStatus::planned) };
        // Only the generated page counts as written; the failed and planned pages do not, giving 1
        // of 3.
        QTest::newRow("some written") << project << 2 << "Build · 1 of 3 pages written";
        project.pages[1].status = PageStatus::generated;
        project.pages[2].status = PageStatus::generating;
        // A page still in the generating status is not counted as written, so the result is 2 of
        // 3.
        QTest::newRow("one still being written") << project << 2 << "Build · 2 of 3 pages written";
        project.pages[2].status = PageStatus::generated;
        QTest::newRow("all written") << project << 3 << "Check · all pages written";
    }

    void cardStage()
    {
        QFETCH(VelmoraProject, project);
        QFETCH(int, index);
        QFETCH(QString, text);
        // Parentheses around the braced ProjectStage stop its comma from splitting the QCOMPARE
        // macro's arguments.
        QCOMPARE(projectStage(project), (ProjectStage { index, text }));
    }

    void optionAndCardTexts()
    {
        DbSettings settings;
        settings.host = QStringLiteral("db.local");
        // The text is the type, the host, then the database. With no database set, the flag picks
        // "(from name)" when false and "choose one" when true; a default DbSettings shows as
        // MySQL.
        QCOMPARE(databaseOptionValue(settings, false), QStringLiteral("MySQL · db.local / (from name)"));
        QCOMPARE(databaseOptionValue(settings, true), QStringLiteral("MySQL · db.local / choose one"));
        settings.type = DbType::postgres;
        settings.database = QStringLiteral("shop");
        QCOMPARE(databaseOptionValue(settings, true), QStringLiteral("PostgreSQL · db.local / shop"));

        VelmoraProject project;
        QCOMPARE(projectCardLine(project), QStringLiteral("MySQL · no pages yet"));
        project.db.type = DbType::postgres;
        project.pages = { page(QStringLiteral("a"), PageStatus::planned),
            page(QStringLiteral("b"), PageStatus::planned) };
        // Two merely planned pages read "2 pages", so this count includes unwritten pages, unlike
        // the stage text.
        QCOMPARE(projectCardLine(project), QStringLiteral("PostgreSQL · 2 pages"));
        project.updatedAt = Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 4), QTime(23, 10)));
        // A time late in the evening still shows only the date, in the form "Mon D, YYYY".
        QCOMPARE(projectEditedText(project), QStringLiteral("Edited Mar 4, 2026"));

        // Runs of underscores, hyphens and whitespace act as separators and are trimmed at the
        // ends, and each word is capitalised. A name made only of separators gives a null QString.
        QCOMPARE(nameFromDatabase(QStringLiteral("__room__bookings--db \t 2")),
            QStringLiteral("Room Bookings Db 2"));
        QCOMPARE(nameFromDatabase(QStringLiteral("_-_")), QString());
    }

    void theStartersAreTheFour()
    {
        QStringList labels;
        for (const ProjectStarter& starter : projectStarters())
            labels.append(starter.label + QStringLiteral(" → ") + starter.name);
        QCOMPARE(labels,
            (QStringList { QStringLiteral("Room bookings → Room Bookings"),
                QStringLiteral("Inventory & stock → Stock Keeper"),
                QStringLiteral("Clinic records → Clinic Desk"),
                QStringLiteral("Event tickets → Event Tickets") }));
        // Index 1 is the "Inventory & stock" starter, in the order checked above.
        QVERIFY(
            projectStarters().at(1).description.startsWith(QStringLiteral("Stock control for a small shop")));
    }

    // Each row maps a script name to the exit code its fake returns; a name absent from the map
    // has no script. Missing tools come back as display names in the fixed order Node.js, npm,
    // Flutter, Git.
    void toolCheck_data()
    {
        QTest::addColumn<QVariantMap>("tools");
        QTest::addColumn<QStringList>("missing");

        QTest::newRow("all there") << QVariantMap { { "node", 0 }, { "npm", 0 }, { "flutter", 0 },
            { "git", 0 } } << QStringList();
        QTest::newRow("none there") << QVariantMap() << QStringList { "Node.js", "npm", "Flutter", "Git" };
        // npm exits with 3 and flutter is absent, so both are reported. A nonzero exit counts the
        // same as a missing tool.
        QTest::newRow("missing and failing, in order")
            << QVariantMap { { "node", 0 }, { "npm", 3 }, { "git", 0 } } << QStringList { "npm", "Flutter" };
        QTest::newRow("a failing git") << QVariantMap { { "node", 0 }, { "npm", 0 }, { "flutter", 0 },
            { "git", 1 } } << QStringList { "Git" };
    }

    void toolCheck()
    {
        QFETCH(QVariantMap, tools);
        QFETCH(QStringList, missing);
        // The rows hold a QVariantMap, which is converted here to the QMap<QString, int> that
        // FakeTools takes.
        QMap<QString, int> codes;
        for (auto it = tools.cbegin(); it != tools.cend(); ++it)
            codes.insert(it.key(), it.value().toInt());
        Test::FakeTools fake(codes);
        QCOMPARE(Test::await(ToolCheck::missingTools()), missing);

        // The screen keeps the result and says the check has run.
        Test::IsolatedStores stores;
        QTemporaryDir root;
        ProjectsController projects(root.path());
        ProjectsScreenController screen(projects);
        // Before checkTools has run, the screen reports that no check has been done.
        QVERIFY(!screen.toolsChecked());
        Test::await(screen.checkTools());
        QVERIFY(screen.toolsChecked());
        QCOMPARE(screen.missingTools(), missing);
    }
};

// The GUI-less main runs these tests under a QCoreApplication; no widgets are created here.
QTEST_GUILESS_MAIN(ProjectsRulesTest)
#include "tst_projects_rules.moc"
