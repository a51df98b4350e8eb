// An accepted AI edit reaches the running app: the stand-in flutter hot-reloads in its terminal.

#include "controllers/workspace_controller.h"
#include "local_service.h"
#include "recording_app_files.h"
#include "runs_fixture.h"

#include <QTest>

using namespace Velmora;
using namespace Velmora::Test;
using namespace Qt::StringLiterals;

class EditReloadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once per test binary, before any PTY starts: PATH gains the support bin folder, npm is
    // kept offline and the PTY backend is installed.
    void initTestCase() { prepareRunEnvironment(); }

    void anAcceptedEditHotReloadsTheApp()
    {
        // RunsBed registers its TerminalController, so runApp below opens its sessions there; the
        // destructor closes them and fires any waiting status refresh.
        RunsBed bed;
        LocalService service;
        QVERIFY2(service.isRunning(), qPrintable(service.errorString()));
        // The AiClient token callback below hands this token back on each request to the local
        // service.
        const QString token = service.issueToken(u"octo"_s);
        // Set before runApp, so the flutter process started in the app's PTY inherits it through
        // the environment.
        qputenv("VELMORA_FAKE_FLUTTER_LOG", bed.dir.filePath(u"flutter.log"_s).toLocal8Bit());

        VelmoraProject project = nodeProject(bed.dir.path(), freeApiPort());
        PageSpec tasks;
        tasks.id = u"tasks"_s;
        tasks.title = u"Tasks"_s;
        tasks.route = u"/tasks"_s;
        tasks.status = PageStatus::generated;
        // The page must be listed in project.pages and its entry file must exist, so
        // editPage("tasks") finds something to rewrite.
        project.pages = { tasks };
        QVERIFY(writeText(project.resolve(tasks.entryFile()), u"class TasksPage {}\n"_s));
        // The scripted reply names the page's entry file; the check after applyPendingEdit reads
        // that same file back.
        service.writeScript(u"page-edit/tasks.json"_s,
            Json { { "data",
                { { "summary", "A title." },
                    { "files",
                        { Json { { "path", "app/lib/features/tasks/tasks_page.dart" },
                            { "content", "class TasksPage { final title = 'Tasks'; }\n" } } } } } } });

        WorkspaceController workspace(project);
        AiClient::Options options;
        options.baseUrl = service.baseAddress();
        options.token = [token]() -> QCoro::Task<QString> { co_return token; };
        workspace.setAiOptions(options);
        workspace.setAppFiles(std::make_unique<RecordingAppFiles>(std::make_shared<AppFilesLog>()));

        await(workspace.runApp(u"linux"_s));
        // Waiting for the "q Quit" prompt means the app accepts keys before any reload is
        // expected.
        QTRY_VERIFY_WITH_TIMEOUT(screenOf(bed.terminals, u"ui"_s).contains(u"q Quit"_s), kGuardMs);
        // No reload has happened yet, so the later wait shows that the accepted edit caused it.
        QVERIFY(!screenOf(bed.terminals, u"ui"_s).contains(u"Performing hot reload..."_s));

        // The edit is held as pending first and is only written once applyPendingEdit accepts it.
        QVERIFY(await(workspace.editPage(u"tasks"_s, u"Give it a title"_s)));
        QVERIFY(workspace.pendingEdit());
        await(workspace.applyPendingEdit());

        QCOMPARE(
            readText(project.resolve(tasks.entryFile())), u"class TasksPage { final title = 'Tasks'; }\n"_s);
        // The reload reaches the screen through the PTY at its own pace, so this waits instead of
        // checking at once.
        QTRY_VERIFY_WITH_TIMEOUT(
            screenOf(bed.terminals, u"ui"_s).contains(u"Performing hot reload..."_s), kGuardMs);
        // Stops the app before RunsBed closes the sessions.
        await(workspace.stopApp());
    }
};

QTEST_GUILESS_MAIN(EditReloadTest)
#include "tst_edit_reload.moc"
