// The projects list: every project folder under the root, newest first, unreadable ones left out.

#include "controllers/projects_controller.h"
#include "io_utils.h"
#include "test_support.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;

class ProjectsControllerTest : public QObject {
    Q_OBJECT

private:
    // Writes a project record into a folder named after the lower-cased name, so "Newest" lands in
    // root/newest. Only updatedAt differs between the projects this test writes, so their listing
    // order can come only from it.
    static void writeProject(const QString& root, const QString& name, qint64 updatedMicros)
    {
        VelmoraProject project = VelmoraProject::create(QDir(root).filePath(name.toLower()));
        project.name = name;
        project.updatedAt = Timestamp::fromMicroseconds(updatedMicros);
        writeBytesAtomically(project.projectFile(), project.toFileBytes());
    }

private Q_SLOTS:
    void listsNewestFirstAndSkipsWhatIsNotAProject()
    {
        Test::IsolatedStores stores;
        QTemporaryDir root;
        // One day in microseconds: 86,400 s × 1,000,000.
        const qint64 day = 86'400'000'000LL;
        writeProject(root.path(), QStringLiteral("Older"), 1'700'000'000'000'000LL);
        writeProject(root.path(), QStringLiteral("Newest"), 1'700'000'000'000'000LL + 2 * day);
        writeProject(root.path(), QStringLiteral("Middle"), 1'700'000'000'000'000LL + day);
        // Three entries that must not be listed: a folder with no project file, a folder whose
        // velmora.json is not valid JSON, and a loose JSON file at the root rather than in a
        // folder.
        QDir(root.path()).mkpath(QStringLiteral("no_project_file"));
        writeFileAtomically(
            QDir(root.path()).filePath(QStringLiteral("broken/velmora.json")), QStringLiteral("{ nope"));
        writeFileAtomically(QDir(root.path()).filePath(QStringLiteral("loose.json")), QStringLiteral("{}"));

        ProjectsController controller(root.path());
        // The spy is attached before refreshProjects so both loading changes, on and off, are
        // counted.
        QSignalSpy loading(&controller, &ProjectsController::loadingChanged);
        Test::await(controller.refreshProjects());
        QStringList names;
        for (const VelmoraProject& project : controller.projects())
            names.append(project.name);
        // The projects are written Older, Newest, Middle, and the names sort alphabetically as
        // Middle, Newest, Older, so this order can only come from updatedAt, newest first.
        QCOMPARE(names,
            (QStringList { QStringLiteral("Newest"), QStringLiteral("Middle"), QStringLiteral("Older") }));
        QCOMPARE(loading.size(), 2); // on, then off
        QVERIFY(!controller.loading());
    }

    void initCreatesTheRootAndLists()
    {
        Test::IsolatedStores stores;
        QTemporaryDir parent;
        // This root lies two levels below the temporary folder and does not exist yet, so onInit
        // has to create both levels.
        const QString root = QDir(parent.path()).filePath(QStringLiteral("Velmora/Projects"));
        ProjectsController controller(root);
        // The spy is attached before onInit because an empty root may be listed inside onInit
        // itself.
        QSignalSpy listed(&controller, &ProjectsController::projectsChanged);
        controller.onInit();
        QVERIFY(QFileInfo(root).isDir());
        // An empty folder may be listed before onInit even returns.
        QTRY_VERIFY(!listed.isEmpty());
        QVERIFY(controller.projects().isEmpty());
        QCOMPARE(controller.projectsRoot(), root);
        QVERIFY(ProjectsController::defaultProjectsRoot().endsWith(QStringLiteral("/Velmora/Projects")));
    }
};

QTEST_GUILESS_MAIN(ProjectsControllerTest)
#include "tst_projects_controller.moc"
