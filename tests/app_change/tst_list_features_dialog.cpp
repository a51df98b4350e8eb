// The list-features dialog on a workspace that asks the local service: when its confirm button
// may be pressed, and what confirming does for a planned page and for a written one.

#include "core/registry.h"
#include "pages/workspace/list_features_dialog.h"
#include "widgets/app_dialog.h"
#include "widgets/studio/segmented_tabs.h"
#include "workspace_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

const QString kEntry = u"app/lib/features/tasks/tasks_page.dart"_s;

// The dialog's confirm button is looked up by its object name.
QPushButton* confirmOf(AppDialog* dialog)
{
    return dialog->findChild<QPushButton*>(u"dialogConfirm"_s);
}

ListFeaturesForm* formOf(AppDialog* dialog)
{
    return dialog->findChild<ListFeaturesForm*>();
}

/// Taps the paging's segment as a click on it would.
void choosePaging(ListFeaturesForm* form, ListPaging paging)
{
    // Emits the paging tabs' tapped signal directly with the paging's index in enum order. The tab
    // labels follow that same order, so load more, infinite scroll and pages map to 0, 1 and 2.
    Q_EMIT form->pagingTabs()->tapped(int(enumValues<ListPaging>().indexOf(paging)));
}

} // namespace

// Tasks starts as a list page with load-more paging and the pull-to-refresh and sort features.
// Each dialog is parented to a shown host widget.
class ListFeaturesDialogTest : public Test::ServiceTestCase {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY2(startService(), qPrintable(m_service->errorString())); }
    void init()
    {
        startTest();
        VelmoraProject project = Test::builtProject(m_dir->path(), { u"tasks"_s, u"dashboard"_s });
        // Tasks is the first of the two pages passed to builtProject.
        PageSpec& tasks = project.pages.front();
        tasks.pattern = PagePattern::list;
        tasks.paging = ListPaging::loadMore;
        // This is the saved choice that confirmWaitsForAChange compares against.
        tasks.listFeatures = { ListFeature::pullToRefresh, ListFeature::sort };
        m_fixture = std::make_unique<Test::ServiceWorkspace>(*m_service, m_token, project);
        m_host = std::make_unique<QWidget>();
        m_host->resize(1100, 850);
        m_host->show();
    }
    void cleanup()
    {
        m_host.reset();
        m_fixture.reset();
        endTest();
    }

    // Confirm is enabled only when the form differs from the saved choice and nothing runs.
    void confirmWaitsForAChange_data()
    {
        // Steps: "paging:<name>", "toggle:<feature>", "busy", "idle".
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("enabled");

        QTest::newRow("as it is") << QStringList {} << false;
        QTest::newRow("other paging") << QStringList { u"paging:pages"_s } << true;
        QTest::newRow("same paging tapped") << QStringList { u"paging:loadMore"_s } << false;
        QTest::newRow("feature added") << QStringList { u"toggle:filters"_s } << true;
        QTest::newRow("feature removed") << QStringList { u"toggle:sort"_s } << true;
        // Toggling filters twice and ending on load more again returns the form to the saved
        // choice, so confirm stays disabled.
        QTest::newRow("changed and back") << QStringList { u"toggle:filters"_s, u"paging:infinite"_s,
            u"toggle:filters"_s, u"paging:loadMore"_s }
                                          << false;
        QTest::newRow("something runs") << QStringList { u"toggle:filters"_s, u"busy"_s } << false;
        // A change made while busy becomes confirmable as soon as the busy state clears.
        QTest::newRow("the run ends") << QStringList { u"busy"_s, u"toggle:filters"_s, u"idle"_s } << true;
    }
    void confirmWaitsForAChange()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, enabled);

        WorkspaceController& workspace = m_fixture->workspace;
        AppDialog* dialog = showListFeaturesDialog(workspace, u"tasks"_s, m_host.get());
        QVERIFY(dialog);
        ListFeaturesForm* form = formOf(dialog);
        for (const QString& step : steps) {
            if (step.startsWith(u"paging:"_s)) {
                // mid(7) strips the prefix, since "paging:" and "toggle:" both have seven
                // characters. The optional returned by tryParseEnum is dereferenced without a
                // check, so each name in the data must parse.
                choosePaging(form, *tryParseEnum<ListPaging>(step.mid(7)));
            } else if (step.startsWith(u"toggle:"_s)) {
                const ListFeature feature = *tryParseEnum<ListFeature>(step.mid(7));
                QTest::mouseClick(form->featureSwitch(feature), Qt::LeftButton);
            } else {
                // The "busy" step sets a busy text; any other step, here "idle", clears it.
                workspace.setBusy(step == u"busy"_s ? u"Writing Dashboard"_s : QString());
            }
        }
        QCOMPARE(confirmOf(dialog)->isEnabled(), enabled);
        // Each row closes its dialog before the next row opens a new one.
        dialog->closeWith();
    }

    void showsThePageChoice()
    {
        AppDialog* dialog = showListFeaturesDialog(m_fixture->workspace, u"tasks"_s, m_host.get());
        QCOMPARE(dialog->title(), u"List features · Tasks"_s);
        ListFeaturesForm* form = formOf(dialog);
        QCOMPARE(
            form->pagingTabs()->labels(), (QStringList { u"Load more"_s, u"Infinite scroll"_s, u"Pages"_s }));
        // The saved load-more paging is the first segment.
        QCOMPARE(form->pagingTabs()->selected(), 0);
        QCOMPARE(form->pagingDescription()->text(), enumDescription(ListPaging::loadMore));
        choosePaging(form, ListPaging::infinite);
        QCOMPARE(form->pagingTabs()->selected(), 1);
        QCOMPARE(form->pagingDescription()->text(), u"The next rows load as people scroll down."_s);
        // The switches mirror the saved features: only pull to refresh and sort are on.
        for (ListFeature feature : enumValues<ListFeature>()) {
            const bool on = feature == ListFeature::pullToRefresh || feature == ListFeature::sort;
            QCOMPARE(form->featureSwitch(feature)->isChecked(), on);
        }
        dialog->closeWith();
        // An unknown page id opens no dialog, and the call returns null.
        QVERIFY(!showListFeaturesDialog(m_fixture->workspace, u"ghost"_s, m_host.get()));
    }

    // A planned page saves the choice into the plan without asking the AI.
    void aPlannedPageKeepsTheChoice()
    {
        WorkspaceController& workspace = m_fixture->workspace;
        AppDialog* dialog = showListFeaturesDialog(workspace, u"tasks"_s, m_host.get());
        QCOMPARE(confirmOf(dialog)->text(), u"Save"_s);
        QCOMPARE(dialog->findChild<QLabel*>(u"listFeaturesIntro"_s)->text(),
            u"Saved with the page's plan and built when the page is written."_s);
        ListFeaturesForm* form = formOf(dialog);
        choosePaging(form, ListPaging::pages);
        QTest::mouseClick(form->featureSwitch(ListFeature::filters), Qt::LeftButton);

        QTest::mouseClick(confirmOf(dialog), Qt::LeftButton);

        QTRY_COMPARE(m_fixture->toasts,
            QStringList { u"success: List features saved. They are built when the page is written."_s });
        // The expected list holds filters between the two features that were already saved.
        const ListChoice expected { ListPaging::pages,
            { ListFeature::pullToRefresh, ListFeature::filters, ListFeature::sort } };
        QCOMPARE(listChoiceOf(*workspace.project().pageById(u"tasks"_s)), expected);
        // Saved in the project file, and nothing asked of the AI or selected.
        const VelmoraProject saved = Test::await(VelmoraProject::load(workspace.project().folder));
        QCOMPARE(listChoiceOf(*saved.pageById(u"tasks"_s)), expected);
        // Saving a planned page neither selects it nor records a prompt.
        QCOMPARE(workspace.selectedPageId(), std::nullopt);
        QVERIFY(workspace.project().prompts.isEmpty());
    }

    void aWrittenPageAsksForTheEdit()
    {
        WorkspaceController& workspace = m_fixture->workspace;
        // Marking the page generated sends the dialog down the code path, where the confirm button
        // reads "Apply to the code".
        workspace.project().pageById(u"tasks"_s)->status = PageStatus::generated;
        // The entry file and the API route must exist on disk before the edit is asked for.
        QVERIFY(m_fixture->put(kEntry, u"class TasksPage {}\n"_s));
        QVERIFY(m_fixture->put(u"api/src/routes/tasks.js"_s, u"// tasks\n"_s));
        m_service->writeScript(u"page-edit/tasks.json"_s,
            Json { { "data",
                { { "summary", "Numbered pages." },
                    { "files",
                        { Json { { "path", kEntry.toStdString() },
                            { "content", "class TasksPage { final pages = true; }\n" } } } },
                    { "deletedFiles", Json::array() } } } });
        // Baseline for page-edit requests; the log is shared across tests.
        const int editsBefore = int(m_service->log().count(u"POST /v1/ai/page-edit 200"_s));

        AppDialog* dialog = showListFeaturesDialog(workspace, u"tasks"_s, m_host.get());
        QCOMPARE(confirmOf(dialog)->text(), u"Apply to the code"_s);
        QCOMPARE(dialog->findChild<QLabel*>(u"listFeaturesIntro"_s)->text(),
            u"The AI changes the page's code to match, and the change comes back as a diff to review. The "
            u"page "
            u"keeps these features once you apply it."_s);
        choosePaging(formOf(dialog), ListPaging::pages);

        QTest::mouseClick(confirmOf(dialog), Qt::LeftButton);

        // The page is selected as soon as confirm is clicked, before the answer arrives.
        QCOMPARE(workspace.selectedPageId(), std::optional(u"tasks"_s));
        QTRY_VERIFY(workspace.pendingEdit());
        QTRY_VERIFY(!workspace.isBusy());
        const ListChoice expected { ListPaging::pages, { ListFeature::pullToRefresh, ListFeature::sort } };
        // The pending edit carries the list choice together with the one scripted file change.
        QCOMPARE(workspace.pendingEdit()->list, std::optional(expected));
        QCOMPARE(workspace.pendingEdit()->changes.size(), 1);
        QCOMPARE(int(m_service->log().count(u"POST /v1/ai/page-edit 200"_s)), editsBefore + 1);
        const PageSpec& tasks = *workspace.project().pageById(u"tasks"_s);
        // The recorded prompt is exactly the instruction that listFeaturesInstruction builds for
        // this page and choice.
        QCOMPARE(workspace.project().prompts.last().prompt,
            *WorkspaceController::listFeaturesInstruction(tasks, expected));
        QCOMPARE(tasks.paging, ListPaging::loadMore); // until the edit is applied
    }

private:
    std::unique_ptr<Test::ServiceWorkspace> m_fixture;
    std::unique_ptr<QWidget> m_host;
};

QTEST_MAIN(ListFeaturesDialogTest)
#include "tst_list_features_dialog.moc"
