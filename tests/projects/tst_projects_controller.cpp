// The projects store on a temporary projects root: the list (newest first, what is left out,
// uids written back), creating (what the record holds, what it refuses, what a full disk leaves),
// deleting (links are never followed out of a project; the development ports go with the
// folder), and names that collide.

#include "controllers/projects_controller.h"
#include "core/credential_store.h"
#include "core/key_value_store.h"
#include "io_utils.h"
#include "naming.h"
#include "services/terminal/port_allocator.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;

namespace {

// One day in microseconds, the unit Timestamp::fromMicroseconds takes: 86,400 seconds times
// 1,000,000. The listing test spaces updatedAt values by whole days, so the order it expects
// cannot depend on rounding.
constexpr qint64 kDay = 86'400'000'000LL;
// A fixed starting instant in microseconds. Only the differences from it matter: Older, Middle and
// Newest sit at kBase, kBase + kDay and kBase + 2 * kDay.
constexpr qint64 kBase = 1'700'000'000'000'000LL;

QString pathIn(const QString& root, const QString& relative)
{
    // The relative part may hold several components, such as "broken/velmora.json", and the result
    // is still a path under root.
    return QDir(root).filePath(relative);
}

// Writes a project file directly, bypassing ProjectsController, into root/slugify(name). The
// caller picks updatedAt, so tests can set the order the list must come back in, or place projects
// outside the controller's root.
VelmoraProject writeProject(const QString& root, const QString& name, qint64 updatedMicros)
{
    VelmoraProject project = VelmoraProject::create(pathIn(root, slugify(name)));
    project.name = name;
    project.updatedAt = Timestamp::fromMicroseconds(updatedMicros);
    writeBytesAtomically(project.projectFile(), project.toFileBytes());
    return project;
}

QStringList names(const ProjectsController& controller)
{
    // Keeps the order of controller.projects(), so a QCOMPARE against this list also checks the
    // sort.
    QStringList list;
    for (const VelmoraProject& project : controller.projects())
        list.append(project.name);
    return list;
}

QByteArray readAll(const QString& file)
{
    QFile f(file);
    // A file that cannot be opened reads as empty bytes instead of failing, so checks such as
    // contains("s3cret") still run on a missing file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeRaw(const QString& file, const QByteArray& bytes)
{
    // Parent folders are made first, so a file like "half_written/velmora.json" can be written
    // into a folder that does not exist yet. Truncate replaces any earlier content.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TableInfo usersTable()
{
    // A users table with an auto-increment id, an email and a password_hash column. The create
    // tests expect a project built from it to get auth on the "users" table.
    TableInfo users { QStringLiteral("users"), {} };
    ColumnInfo id;
    id.name = QStringLiteral("id");
    id.type = QStringLiteral("int");
    id.primaryKey = true;
    id.autoIncrement = true;
    ColumnInfo email;
    email.name = QStringLiteral("email");
    email.type = QStringLiteral("varchar(255)");
    ColumnInfo password;
    password.name = QStringLiteral("password_hash");
    password.type = QStringLiteral("varchar(255)");
    users.columns = { id, email, password };
    return users;
}

} // namespace

// Each slot makes its own IsolatedStores and QTemporaryDir, so no project, credential or port
// registry carries over from one slot to the next.
class ProjectsControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsProjectsNewestFirstAndLeavesOutWhatCannotBeRead()
    {
        // IsolatedStores comes first, so the credential and key-value stores the controller writes
        // to are the test's own while the temporary folders exist.
        Test::IsolatedStores stores;
        QTemporaryDir root;
        // Written in the order Older, Newest, Middle, so a list that kept folder or write order
        // would fail the newest-first comparison.
        writeProject(root.path(), QStringLiteral("Older"), kBase);
        writeProject(root.path(), QStringLiteral("Newest"), kBase + 2 * kDay);
        const VelmoraProject middle = writeProject(root.path(), QStringLiteral("Middle"), kBase + kDay);
        // Not projects: a folder without a project file, a file that is no JSON, one cut off
        // halfway through a write, one whose top level is not an object, one that is a folder,
        // a page without an id, and a loose file in the root.
        QDir(root.path()).mkpath(QStringLiteral("no_project_file"));
        writeRaw(pathIn(root.path(), QStringLiteral("broken/velmora.json")), "{ nope");
        // The half-written file holds the first half of a valid project file. Next to it, the .tmp
        // file holds the whole file, as an interrupted atomic write would leave it. The listing
        // must not recover the project from the .tmp file.
        const QByteArray whole = readAll(middle.projectFile());
        writeRaw(
            pathIn(root.path(), QStringLiteral("half_written/velmora.json")), whole.left(whole.size() / 2));
        writeRaw(pathIn(root.path(), QStringLiteral("half_written/velmora.json.tmp")), whole);
        writeRaw(pathIn(root.path(), QStringLiteral("a_list/velmora.json")), "[1, 2]");
        QDir(root.path()).mkpath(QStringLiteral("a_folder/velmora.json"));
        writeRaw(
            pathIn(root.path(), QStringLiteral("bad_page/velmora.json")), R"({"name": "x", "pages": [{}]})");
        writeRaw(pathIn(root.path(), QStringLiteral("loose.json")), "{}");

        ProjectsController controller(root.path());
        // The spy is attached before refreshProjects, so it sees both the loading change at the
        // start and the one at the end.
        QSignalSpy loading(&controller, &ProjectsController::loadingChanged);
        Test::await(controller.refreshProjects());
        QCOMPARE(names(controller),
            (QStringList { QStringLiteral("Newest"), QStringLiteral("Middle"), QStringLiteral("Older") }));
        // Besides the order, the listed Middle keeps the folder and uid it was written with, so a
        // valid uid is not replaced.
        QCOMPARE(controller.projects().at(1).folder, middle.folder);
        QCOMPARE(controller.projects().at(1).uid, middle.uid);
        QCOMPARE(loading.size(), 2); // on, then off
        QVERIFY(!controller.loading());
    }

    void writesBackAReplacedUidKeepingTheDateAndThePassword()
    {
        Test::IsolatedStores stores;
        QTemporaryDir root;
        // An older file: no valid uid, the password still inside "db".
        writeRaw(pathIn(root.path(), QStringLiteral("legacy/velmora.json")),
            R"({"uid": "not-a-uid", "name": "Legacy", "db": {"type": "postgres", "user": "app", "password": "s3cret"},
                "updatedAt": "2025-05-01T09:30:00.000"})");

        ProjectsController controller(root.path());
        Test::await(controller.refreshProjects());
        QCOMPARE(controller.projects().size(), 1);
        const VelmoraProject listed = controller.projects().constFirst();
        QVERIFY(VelmoraProject::isValidUid(listed.uid));

        // The file is read back directly, not through the controller. This shows the new uid was
        // written to disk and that the rewrite kept the file's own updatedAt instead of stamping
        // the current time.
        const VelmoraProject onDisk = VelmoraProject::readFile(listed.folder).project;
        QCOMPARE(onDisk.uid, listed.uid);
        QCOMPARE(onDisk.updatedAt, Timestamp::parseIso(u"2025-05-01T09:30:00.000").value());
        // The password leaves the file and goes to the credential store, under a key made from the
        // new uid.
        QVERIFY(!readAll(listed.projectFile()).contains("s3cret"));
        QCOMPARE(Test::await(CredentialStore::instance().read(VelmoraProject::passwordKey(listed.uid))),
            std::optional<QString>(QStringLiteral("s3cret")));

        // Read again, the uid stays.
        Test::await(controller.refreshProjects());
        QCOMPARE(controller.projects().constFirst().uid, listed.uid);
    }

    void aRootThatCannotBeListedFailsAndStopsLoading()
    {
        Test::IsolatedStores stores;
        QTemporaryDir parent;
        // The root does not exist. Listing it throws IoException, and loading must still end up
        // false so the screen does not stay busy.
        ProjectsController controller(pathIn(parent.path(), QStringLiteral("missing")));
        QVERIFY_THROWS_EXCEPTION(IoException, Test::await(controller.refreshProjects()));
        QVERIFY(!controller.loading());
    }

    void createsASavedProjectFromTheGivenParts()
    {
        Test::IsolatedStores stores;
        QTemporaryDir root;
        ProjectsController controller(root.path());
        DbSettings settings;
        settings.type = DbType::postgres;
        settings.user = QStringLiteral("app");
        settings.password = QStringLiteral("pw");
        settings.database = QStringLiteral("shop");
        AppDesign design;
        design.seedColor = QStringLiteral("#2563EB");
        design.uiStyle = UiStyle::flat;
        design.themeSwitch = false;

        // Name and description are trimmed: "  My Shop 2!  " becomes the name "My Shop 2!" and the
        // folder my_shop_2 (lower case, the space becomes an underscore, the "!" is dropped). The
        // description "\n A shop. \n" becomes "A shop.".
        const VelmoraProject project = Test::await(controller.create(QStringLiteral("  My Shop 2!  "),
            QStringLiteral("\n A shop. \n"), settings, design, { usersTable() }));
        QCOMPARE(project.folder, pathIn(root.path(), QStringLiteral("my_shop_2")));
        QCOMPARE(project.name, QStringLiteral("My Shop 2!"));
        QCOMPARE(project.conceptText, QStringLiteral("A shop."));
        QCOMPARE(project.db, settings);
        QCOMPARE(project.tables, QList<TableInfo> { usersTable() });
        QVERIFY(project.auth.has_value());
        QCOMPARE(project.auth->table, QStringLiteral("users"));
        // The design is not a field of its own here. AppDesign::of rebuilds it from the project,
        // so seed colour, UI style and theme switch must all round-trip.
        QCOMPARE(AppDesign::of(project), design);
        QVERIFY(VelmoraProject::isValidUid(project.uid));

        // On disk, without the password, and in the list.
        VelmoraProject loaded = Test::await(VelmoraProject::load(project.folder));
        QCOMPARE(loaded, project);
        QVERIFY(!readAll(project.projectFile()).contains("\"pw\""));
        // The new project shows in the list without a refreshProjects call.
        QCOMPARE(names(controller), QStringList { QStringLiteral("My Shop 2!") });
    }

    void createRefusesAFolderThatIsTakenAndLeavesItAlone()
    {
        Test::IsolatedStores stores;
        QTemporaryDir root;
        ProjectsController controller(root.path());
        const VelmoraProject first
            = Test::await(controller.create(QStringLiteral("Shop"), QStringLiteral("One"), {}, {}));
        const QByteArray before = readAll(first.projectFile());
        // "SHOP?!" slugs to the same folder as "Shop", so create must throw ProjectException
        // before writing anything. The byte comparison below proves the first project's file was
        // not touched.
        QVERIFY_THROWS_EXCEPTION(ProjectException,
            Test::await(controller.create(QStringLiteral("SHOP?!"), QStringLiteral("Two"), {}, {})));
        QCOMPARE(readAll(first.projectFile()), before);
    }

    void aProjectThatCannotBeWrittenLeavesNoFolder()
    {
        // The shim preloaded into this test fails writes under a folder named "faulty".
        Test::IsolatedStores stores;
        QTemporaryDir parent;
        const QString root = pathIn(parent.path(), QStringLiteral("faulty"));
        QDir().mkpath(root);
        ProjectsController controller(root);
        // The fault is switched on only after the controller is built, and the scope guard
        // switches it off when the slot returns, even if a check fails first.
        qputenv("VELMORA_IO_FAULT", "write");
        const auto restore = qScopeGuard([] { qunsetenv("VELMORA_IO_FAULT"); });
        QVERIFY_THROWS_EXCEPTION(IoException,
            Test::await(controller.create(QStringLiteral("Full Disk"), QStringLiteral("x"), {}, {})));
        // Hidden entries are counted too, so neither a leftover temporary file nor a half-made
        // project folder may stay in the root.
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        // nameTaken looks at the folders on disk, so a failed create must not block the name for a
        // later try.
        QVERIFY(!controller.nameTaken(QStringLiteral("Full Disk")));
    }

    void namesThatDifferInCaseAndPunctuationShareAFolder_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("taken");
        QTest::newRow("same name") << "Room Bookings"
                                   << "Room Bookings" << true;
        QTest::newRow("case and punctuation") << "Room Bookings"
                                              << "  room-BOOKINGS!! " << true;
        // Names with no letters or digits slug to "app", so any two of them collide.
        QTest::newRow("symbols only both give app") << "???"
                                                    << "!!!" << true;
        QTest::newRow("another word") << "Room Bookings"
                                      << "Room Booking" << false;
        // The digit stays in the slug: "Shop 2" gives shop_2, not shop.
        QTest::newRow("a digit counts") << "Shop"
                                        << "Shop 2" << false;
    }

    void namesThatDifferInCaseAndPunctuationShareAFolder()
    {
        QFETCH(QString, existing);
        QFETCH(QString, asked);
        QFETCH(bool, taken);
        Test::IsolatedStores stores;
        QTemporaryDir root;
        ProjectsController controller(root.path());
        // Checked before create as well, so a true result afterwards comes from the new folder and
        // not from the empty root.
        QVERIFY(!controller.nameTaken(asked));
        Test::await(controller.create(existing, QStringLiteral("x"), {}, {}));
        QCOMPARE(controller.nameTaken(asked), taken);
        // nameTaken and folderFor must agree: two names collide exactly when they map to the same
        // folder.
        QCOMPARE(controller.folderFor(asked) == controller.folderFor(existing), taken);
    }

    void aFileInPlaceOfTheFolderIsNoTakenName()
    {
        QTemporaryDir root;
        ProjectsController controller(root.path());
        // A plain file named "shop" sits where the Shop project's folder would go. Only a folder
        // counts as a taken name.
        writeRaw(pathIn(root.path(), QStringLiteral("shop")), "not a folder");
        QVERIFY(!controller.nameTaken(QStringLiteral("Shop")));
    }

    void deletesTheFolderWithoutFollowingLinksOutOfIt()
    {
        Test::IsolatedStores stores;
        QTemporaryDir root;
        QTemporaryDir outside;
        const QString keep = pathIn(outside.path(), QStringLiteral("keep/data.txt"));
        writeRaw(keep, "keep me");
        ProjectsController controller(root.path());
        const VelmoraProject project
            = Test::await(controller.create(QStringLiteral("Doomed"), QStringLiteral("x"), {}, {}));
        writeRaw(project.resolve(QStringLiteral("api/src/index.js")), "// code");
        writeRaw(project.resolve(QStringLiteral("app/lib/main.dart")), "void main() {}");
        // A link inside the project to a folder outside it, plus a file link deeper inside
        // (below). A delete that followed either link would empty "keep".
        QVERIFY(QFile::link(
            pathIn(outside.path(), QStringLiteral("keep")), project.resolve(QStringLiteral("linked"))));
        QVERIFY(QFile::link(keep, project.resolve(QStringLiteral("api/linked.txt"))));
        // A second project in the same root shows that the delete removes only the one folder and
        // updates the list to match.
        const VelmoraProject other
            = Test::await(controller.create(QStringLiteral("Survivor"), QStringLiteral("x"), {}, {}));
        QCOMPARE(controller.projects().size(), 2);

        Test::await(controller.deleteProject(project));
        QVERIFY(!QFileInfo::exists(project.folder));
        QCOMPARE(readAll(keep), QByteArray("keep me"));
        QCOMPARE(names(controller), QStringList { QStringLiteral("Survivor") });
        QVERIFY(QFileInfo::exists(other.projectFile()));
    }

    void aProjectFolderThatIsALinkLosesOnlyTheLink()
    {
        Test::IsolatedStores stores;
        QTemporaryDir root;
        QTemporaryDir elsewhere;
        VelmoraProject target = writeProject(elsewhere.path(), QStringLiteral("Elsewhere"), kBase);
        const QString link = pathIn(root.path(), QStringLiteral("elsewhere"));
        // The project folder in the root is itself a link to a project stored elsewhere. Listing
        // reports it under the link's path, not the target's.
        QVERIFY(QFile::link(target.folder, link));
        ProjectsController controller(root.path());
        Test::await(controller.refreshProjects());
        QCOMPARE(controller.projects().size(), 1);
        QCOMPARE(controller.projects().constFirst().folder, link);

        Test::await(controller.deleteProject(controller.projects().constFirst()));
        // isSymLink is used because exists() would follow a remaining link to the target, which
        // must survive.
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo::exists(target.projectFile()));
        QVERIFY(controller.projects().isEmpty());
    }

    void deletingRefusesFoldersOutsideTheRootAndToleratesMissingOnes()
    {
        Test::IsolatedStores stores;
        QTemporaryDir root;
        QTemporaryDir elsewhere;
        ProjectsController controller(root.path());
        const VelmoraProject outside = writeProject(elsewhere.path(), QStringLiteral("Outside"), kBase);
        QVERIFY_THROWS_EXCEPTION(IoException, Test::await(controller.deleteProject(outside)));
        QVERIFY(QFileInfo::exists(outside.projectFile()));

        // "gone" is only built in memory; nothing is written for it. Kept is written behind the
        // controller's back, so seeing it after the delete shows the list was read from disk
        // again.
        VelmoraProject gone = VelmoraProject::create(pathIn(root.path(), QStringLiteral("gone")));
        writeProject(root.path(), QStringLiteral("Kept"), kBase);
        QSignalSpy listed(&controller, &ProjectsController::projectsChanged);
        Test::await(controller.deleteProject(gone));
        // Deleting a folder that is not there succeeds and announces the list exactly once.
        QCOMPARE(listed.size(), 1);
        QCOMPARE(names(controller), QStringList { QStringLiteral("Kept") });
    }

    void deletingFreesTheProjectsPortsOnceItsFolderIsGone()
    {
        // The shim preloaded into this test fails unlink under a folder named "faulty".
        Test::IsolatedStores stores;
        QTemporaryDir parent;
        const QString root = pathIn(parent.path(), QStringLiteral("faulty"));
        QDir().mkpath(root);
        ProjectsController controller(root);
        const VelmoraProject doomed
            = Test::await(controller.create(QStringLiteral("Doomed Shop"), QStringLiteral("x"), {}, {}));
        Test::await(controller.create(QStringLiteral("Kept"), QStringLiteral("x"), {}, {}));
        writeRaw(doomed.resolve(QStringLiteral("api/src/index.js")), "// code");
        // Ports are claimed by project name. The registry keys them by the name in lower case, as
        // the map below shows.
        const PortPair doomedPorts = PortAllocator::claim(doomed.name);
        const PortPair keptPorts = PortAllocator::claim(QStringLiteral("Kept"));
        const QMap<QString, PortPair> both { { QStringLiteral("doomed shop"), doomedPorts },
            { QStringLiteral("kept"), keptPorts } };

        // A project outside the projects folder is refused and keeps its ports.
        QTemporaryDir elsewhere;
        // Same name as the doomed project, so same registry key. Freeing the ports of a project
        // whose delete was refused would show up here.
        const VelmoraProject outside = writeProject(elsewhere.path(), QStringLiteral("Doomed Shop"), kBase);
        QVERIFY_THROWS_EXCEPTION(IoException, Test::await(controller.deleteProject(outside)));
        QCOMPARE(PortAllocator::registry(), both);

        // A delete that stops half-way keeps them too: the project is still on the disk.
        {
            // With unlink failing under "faulty", the delete stops partway. The project file
            // stays, so the ports must stay too.
            qputenv("VELMORA_IO_FAULT", "unlink");
            const auto restore = qScopeGuard([] { qunsetenv("VELMORA_IO_FAULT"); });
            QVERIFY_THROWS_EXCEPTION(IoException, Test::await(controller.deleteProject(doomed)));
        }
        QVERIFY(QFileInfo::exists(doomed.resolve(QStringLiteral("api/src/index.js"))));
        QCOMPARE(PortAllocator::registry(), both);

        Test::await(controller.deleteProject(doomed));
        QVERIFY(!QFileInfo::exists(doomed.folder));
        // After the real delete, the registry persisted in the key-value store holds only Kept's
        // pair, written as JSON keyed by the lower-cased name.
        QCOMPARE(KeyValueStore::instance().string(QStringLiteral("project_dev_ports")).value(),
            QStringLiteral(R"({"kept":{"api":%1,"ui":%2}})").arg(keptPorts.api).arg(keptPorts.ui));
    }

    void initFixesTheRootUnderTheDocumentsFolder()
    {
        Test::IsolatedStores stores;
        QTemporaryDir parent;
        const QString root = pathIn(parent.path(), QStringLiteral("Velmora/Projects"));
        ProjectsController controller(root);
        QSignalSpy listed(&controller, &ProjectsController::projectsChanged);
        // onInit makes the nested root folder and lists it without being awaited. QTRY_VERIFY
        // waits until projectsChanged arrives.
        controller.onInit();
        QVERIFY(QFileInfo(root).isDir());
        QTRY_VERIFY(!listed.isEmpty());
        QCOMPARE(controller.folderFor(QStringLiteral("Room Bookings")),
            pathIn(root, QStringLiteral("room_bookings")));

        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The default root is fixed as Velmora/Projects under the platform's writable Documents
        // location, apart from the root this test's controller uses.
        QCOMPARE(ProjectsController::defaultProjectsRoot(),
            QDir(documents).filePath(QStringLiteral("Velmora/Projects")));
    }
};

// A QCoreApplication main with no GUI, enough for the controller's coroutines and signals.
QTEST_GUILESS_MAIN(ProjectsControllerTest)
#include "tst_projects_controller.moc"
