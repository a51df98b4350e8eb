// The progress screen wired to a real workspace: it takes the stage's place while a tracked run
// exists and gives it back when the run goes, its clock and tips move on the workspace's Delay,
// its buttons close or retry the run, and reduced motion stills it.

#include "controllers/workspace_controller.h"
#include "gate.h"
#include "manual_delay.h"
#include "pages/workspace/build_progress.h"
#include "pages/workspace/page_chip.h"
#include "pages/workspace/progress_widgets.h"
#include "pages/workspace/stage_area.h"
#include "pages/workspace/workspace_page.h"
#include "test_support.h"
#include "themes/studio_motion.h"

#include <QDBusVariant>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <qcoro/qcorosignal.h>

using namespace Velmora;
using Velmora::Test::Gate;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

PageSpec page(const char* id, const char* title)
{
    PageSpec p;
    p.id = QString::fromLatin1(id);
    p.title = QString::fromLatin1(title);
    return p;
}

QString text(QWidget* root, const char* name)
{
    auto* label = root->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : u"(no %1)"_s.arg(QLatin1String(name));
}

} // namespace

class BuildProgressTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each test gets a fresh set of isolated stores and a new temporary directory for its project.
    // Motion is forced on, so the badge and the bar animate unless a test turns reduced motion on
    // itself.
    void init()
    {
        m_stores = std::make_unique<Test::IsolatedStores>();
        m_dir = std::make_unique<QTemporaryDir>();
        StudioMotion::setOverride(false);
    }
    // The motion override goes back to no choice, so later tests read the real settings again. The
    // temporary directory is not reset here; the next init replaces it.
    void cleanup()
    {
        StudioMotion::setOverride(std::nullopt);
        m_stores.reset();
    }

    // Holds a tracked run halfway with a Gate, so the screen can be inspected while the run is
    // going. It then lets the run finish and checks that the stage comes back.
    void showsTheRunWhileItGoes()
    {
        VelmoraProject project = VelmoraProject::create(m_dir->path());
        project.name = u"Shop"_s;
        project.pages = { page("orders", "Orders"), page("items", "Items") };
        WorkspaceController workspace(project);
        Test::ManualDelay delays;
        // With the ManualDelay in place, the progress screen's one-second ticks only happen when
        // the test fires them, which makes the tick and tip counts exact.
        workspace.setDelay(delays.delay());
        WorkspacePage screen(workspace);
        screen.resize(1100, 800);
        screen.show();
        StageArea* area = screen.stageArea();
        BuildProgress* progress = area->progress();
        QCOMPARE(screen.mainArea()->currentWidget(), area);
        QVERIFY(!area->showsProgress());

        // The gate keeps the pages step waiting after page 0 is marked generating. This gives the
        // test a point in the middle of the run where both pages are still unwritten.
        Gate gate;
        WorkspaceController::Action noop = []() -> QCoro::Task<> { co_return; };
        WorkspaceController::Action write = [&]() -> QCoro::Task<> {
            workspace.run()->pages = { u"orders"_s, u"items"_s };
            co_await workspace._step(RunStep::pages, [&]() -> QCoro::Task<> {
                workspace.project().pages[0].status = PageStatus::generating;
                co_await gate.wait();
                workspace.project().pages[0].status = PageStatus::generated;
                workspace.project().pages[1].status = PageStatus::generated;
            });
            co_await workspace._step(RunStep::check, noop);
        };
        // _guard gives the busy label "Writing Orders". The screen shows it as the subheading with
        // an ellipsis added.
        WorkspaceController::Action guarded
            = [&]() -> QCoro::Task<> { co_await workspace._guard(u"Writing Orders"_s, write); };
        // The run starts at once and runs up to gate.wait(). That is why the next check can read
        // showsProgress() without QTRY.
        QCoro::Task<> running
            = workspace._tracked(u"Writing the pages"_s, { RunStep::pages, RunStep::check }, guarded);

        QVERIFY(area->showsProgress());
        QTRY_COMPARE(text(progress, "runSubheading"), u"Writing Orders…"_s);
        QCOMPARE(text(progress, "runHeading"), u"Writing the pages"_s);
        QCOMPARE(text(progress, "runStepCounter"), u"Step 1 of 2"_s);
        QCOMPARE(text(progress, "runPagesCount"), u"0 of 2"_s);
        // No page is written yet, so the progress is 0. The bar still shows 0.03, the smallest
        // value it draws, so an empty bar is still visible.
        QCOMPARE(progress->findChild<RunProgressBar*>()->value(), 0.03);
        QVERIFY(progress->findChild<QLabel*>(u"runTip"_s)->isVisible());
        QVERIFY(!progress->closeButton()->isVisible());

        // One-second ticks through the workspace's Delay: the clock runs, the tip moves on at 7.
        const Timestamp startedAt = workspace.run()->startedAt;
        // The clock is pinned at 65 seconds after the run's start, so the elapsed label reads 1:05
        // whatever the real time is.
        progress->setClock([startedAt] {
            return Timestamp::fromMicroseconds(startedAt.microsecondsSinceEpoch() + 65'000'000);
        });
        QCOMPARE(text(progress, "runElapsed"), u"1:05"_s);
        // Only one delay is pending, a single 1000 ms tick. The next tick is queued only after
        // this one fires.
        QCOMPARE(delays.pending(), QList { 1000ms });
        // Six ticks are not enough to change the tip. The tip changes every seven ticks.
        for (int i = 0; i < 6; ++i)
            QVERIFY(delays.fire());
        QCOMPARE(text(progress, "runTip"), runStepTips(RunStep::pages).at(0));
        QVERIFY(delays.fire());
        QCOMPARE(progress->ticks(), 7);
        QCOMPARE(text(progress, "runTip"), runStepTips(RunStep::pages).at(1));

        // A written page shows when the workspace says the project changed, on the same chips.
        const QList<PageChip*> chips = progress->findChildren<PageChip*>();
        QCOMPARE(chips.size(), 2);
        workspace.project().pages[1].status = PageStatus::generated;
        // Changing a status alone does nothing on screen. bumpRevision is what tells the screen to
        // work its numbers out again.
        workspace.bumpRevision();
        QTRY_COMPARE(text(progress, "runPagesCount"), u"1 of 2"_s);
        // One of the two pages is written while step 1 of 2 is active, so the bar is (0 + 1/2) / 2
        // = 0.25.
        QTRY_COMPARE(progress->findChild<RunProgressBar*>()->value(), 0.25);
        QCOMPARE(progress->findChildren<PageChip*>(), chips);
        QCOMPARE(chips[1]->status(), PageStatus::generated);
        QCOMPARE(chips[1]->toolTip(), u"Written"_s);
        QCOMPARE(chips[0]->status(), PageStatus::generating);

        gate.open();
        // Opening the gate lets the pages step and the check step finish. A run that ends without
        // failing is cleared from the workspace, which gives the stage back.
        Test::await(std::move(running));
        QCOMPARE(workspace.run(), nullptr);
        QVERIFY(!area->showsProgress());
        QVERIFY(!progress->shown());
        // Firing the last queued tick leaves nothing pending. This shows the hidden screen stops
        // queueing new ticks.
        delays.fireAll();
        QVERIFY(delays.pending().isEmpty());
    }

    // Ends a run with one failed page twice. The first time the retry button is clicked, the
    // second time the close button. Both must dismiss the run, and only retry may call the retry
    // action.
    void closeAndRetryCallTheWorkspace()
    {
        VelmoraProject project = VelmoraProject::create(m_dir->path());
        project.name = u"Shop"_s;
        project.pages = { page("orders", "Orders"), page("items", "Items") };
        WorkspaceController workspace(project);
        Test::ManualDelay delays;
        workspace.setDelay(delays.delay());
        WorkspacePage screen(workspace);
        screen.resize(1100, 800);
        screen.show();
        StageArea* area = screen.stageArea();
        BuildProgress* progress = area->progress();

        int retries = 0;
        BuildRun::Retry retry = [&]() -> QCoro::Task<> {
            ++retries;
            co_return;
        };
        // Page 0 is written and page 1 fails with a note. The action never starts the check step,
        // so that step stays waiting.
        WorkspaceController::Action failOnePage = [&]() -> QCoro::Task<> {
            workspace.run()->pages = { u"orders"_s, u"items"_s };
            co_await workspace._step(RunStep::pages, [&]() -> QCoro::Task<> {
                workspace.project().pages[0].status = PageStatus::generated;
                workspace.project().pages[1].status = PageStatus::failed;
                workspace.project().pages[1].notes = u"The AI answered with no files."_s;
                co_return;
            });
        };
        // Each call waits until the tracked run has ended. A failed run stays in the workspace,
        // marked as ended, so the screen stays up until a button is pressed.
        const auto failedRun = [&] {
            Test::await(workspace._tracked(
                u"Writing the pages"_s, { RunStep::pages, RunStep::check }, failOnePage, retry));
        };

        failedRun();
        QVERIFY(workspace.run() && workspace.run()->ended());
        QVERIFY(area->showsProgress());
        QTRY_COMPARE(text(progress, "runHeading"), u"1 of 2 pages were not written"_s);
        // A failed run has no step counter. The step note shows the check step that never ran.
        QCOMPARE(text(progress, "runStepCounter"), QString());
        QCOMPARE(text(progress, "runStepNote"), u"Not started"_s);
        QCOMPARE(progress->findChild<QTextEdit*>(u"runFailureDetails"_s)->toPlainText(),
            u"Items\nThe AI answered with no files."_s);
        QVERIFY(progress->closeButton()->isVisible());
        // The label counts the failed pages and uses the singular for one page.
        QCOMPARE(progress->retryButton()->text(), u"Write the 1 failed page again"_s);

        QTest::mouseClick(progress->retryButton(), Qt::LeftButton);
        // Clicking retry runs the retry action once and dismisses the run straight away.
        QTRY_COMPARE(retries, 1);
        QCOMPARE(workspace.run(), nullptr);
        QVERIFY(!area->showsProgress());

        // "Close" takes the screen away and leaves the pages as they are.
        failedRun();
        QVERIFY(workspace.run() && workspace.run()->ended());
        QTRY_VERIFY(progress->closeButton()->isVisible());
        QTest::mouseClick(progress->closeButton(), Qt::LeftButton);
        QCOMPARE(workspace.run(), nullptr);
        QVERIFY(!area->showsProgress());
        QCOMPARE(retries, 1);
        // Close only dismisses the run. It neither retries nor resets any page status.
        QCOMPARE(workspace.project().pages[0].status, PageStatus::generated);
        QCOMPARE(workspace.project().pages[1].status, PageStatus::failed);
        // Drains the ticks still queued, so none fire after the workspace is gone.
        delays.fireAll();
    }

    // Uses BuildProgress on its own against the workspace. Reduced motion is turned on before the
    // run exists, so the screen starts out still.
    void reducedMotionStillsTheScreen()
    {
        VelmoraProject project = VelmoraProject::create(m_dir->path());
        WorkspaceController workspace(project);
        Test::ManualDelay delays;
        workspace.setDelay(delays.delay());
        BuildProgress progress(workspace);
        progress.resize(900, 700);
        progress.show();
        auto* badge = progress.findChild<ProgressBadge*>();
        auto* bar = progress.findChild<RunProgressBar*>();

        StudioMotion::setOverride(true);
        // A run with a single plan step shows an indeterminate bar, so the check below is about
        // animation, not about progress.
        workspace.setRun(std::make_shared<BuildRun>(u"Planning Shop"_s, QList { RunStep::plan }));
        workspace._mark(RunStep::plan, RunStepState::active);
        QTRY_COMPARE(text(&progress, "runHeading"), u"Planning Shop"_s);
        QVERIFY(!bar->isDeterminate());
        QVERIFY(!badge->animating());
        QVERIFY(!bar->animating());
        // The tips go on all the same.
        for (int i = 0; i < 7; ++i)
            QVERIFY(delays.fire());
        QCOMPARE(text(&progress, "runTip"), runStepTips(RunStep::plan).at(1));

        // Changing the override takes effect at once, without a QTRY. The badge and the bar follow
        // the setting while they stay on screen.
        StudioMotion::setOverride(false);
        QVERIFY(badge->animating());
        QVERIFY(bar->animating());
        StudioMotion::setOverride(true);
        QVERIFY(!badge->animating());
        QVERIFY(!bar->animating());

        workspace.dismissRun();
        delays.fireAll();
    }

    // Byte values go through the environment parser. Other values go through the enable-animations
    // decoder, which reverses the meaning: animations off means reduced motion. The rows show that
    // the parser trims and ignores case, that a nested QDBusVariant is unwrapped, and that an
    // unclear or non-boolean value means no choice.
    void readsTheReducedMotionSettings_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("reduced"); // "yes", "no" or "" for no choice

        QTest::newRow("variable 1") << QVariant(QByteArray("1")) << "yes";
        QTest::newRow("variable true") << QVariant(QByteArray(" True ")) << "yes";
        QTest::newRow("variable 0") << QVariant(QByteArray("0")) << "no";
        QTest::newRow("variable unset") << QVariant(QByteArray()) << "";
        QTest::newRow("variable unclear") << QVariant(QByteArray("sometimes")) << "";
        QTest::newRow("animations off") << QVariant(false) << "yes";
        QTest::newRow("animations on, wrapped twice")
            << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(true)))) << "no";
        QTest::newRow("not a boolean") << QVariant(1) << "";
    }

    void readsTheReducedMotionSettings()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, reduced);
        // The row's type picks the parser. A QByteArray, even an empty one, counts as an
        // environment variable.
        const std::optional<bool> choice = value.typeId() == QMetaType::QByteArray
            ? StudioMotion::parseEnvironment(value.toByteArray())
            : StudioMotion::decodeEnableAnimations(value);
        // Turns the optional answer into "yes", "no" or an empty string to match the data column.
        QCOMPARE(choice ? (*choice ? u"yes"_s : u"no"_s) : QString(), reduced);
    }

private:
    std::unique_ptr<Test::IsolatedStores> m_stores;
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(BuildProgressTest)
#include "tst_build_progress.moc"
