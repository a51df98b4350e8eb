// The terminal panel, the run buttons and the status bar over real sessions (offscreen), and
// the status texts they show.

#include "controllers/terminal_controller.h"
#include "controllers/theme_controller.h"
#include "controllers/workspace_controller.h"
#include "core/registry.h"
#include "embedded_terminal.h"
#include "pages/workspace/terminal/run_buttons.h"
#include "pages/workspace/terminal/run_status.h"
#include "pages/workspace/terminal/terminal_panel.h"
#include "pages/workspace/terminal/terminal_toggle.h"
#include "pages/workspace/terminal/workspace_status_bar.h"
#include "runs_fixture.h"
#include "services/host_os.h"
#include "themes/system_appearance.h"
#include "widgets/terminal/status_text.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// Registered so QFETCH can carry these types through the data tables below.
Q_DECLARE_METATYPE(std::optional<Velmora::TerminalSession>)
Q_DECLARE_METATYPE(Velmora::RunStatus)
Q_DECLARE_METATYPE(Velmora::BuildErrors)

using namespace Velmora;
using namespace Velmora::Test;

namespace {

// The session id that API runs use; the panel tests look the session up by it.
const QString kApi = QStringLiteral("api");

// Always reports a dark preference, so the ThemeController in the status bar test does not depend
// on the desktop it runs on.
class DarkDesktop : public SystemAppearance {
public:
    bool prefersDark() const override { return true; }
};

// Checks the six toolbar tooltips in a fixed order and keeps the ones the panel has an action for,
// so comparisons don't depend on widget order.
QStringList visibleActions(const TerminalPanel& panel)
{
    QStringList tooltips;
    for (const char* tooltip : { "Restart", "Stop", "Copy selection, or all output",
             "Export output to a file", "Clear", "Close the terminal" }) {
        if (panel.action(QString::fromLatin1(tooltip)))
            tooltips << QString::fromLatin1(tooltip);
    }
    return tooltips;
}

/// The texts of a tab's labels: its title and, after a failure, its exit label.
QStringList tabLabels(const TerminalPanel& panel)
{
    QStringList texts;
    // Only labels visible inside the panel count, so an exit label that was hidden after a stop
    // drops out of the list.
    for (const QLabel* label : panel.findChildren<QLabel*>()) {
        if ((label->objectName() == QLatin1String("tabTitle")
                || label->objectName() == QLatin1String("tabExit"))
            && label->isVisibleTo(&panel))
            texts << label->text();
    }
    return texts;
}

// Sets only the state and exit code, which is all the two run status functions read.
TerminalSession session(TerminalRunState state, std::optional<int> exitCode = std::nullopt)
{
    TerminalSession s;
    s.state = state;
    s.exitCode = exitCode;
    return s;
}

} // namespace

class TerminalPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { prepareRunEnvironment(); }

    // Each test gets a fresh RunsBed, so sessions, registry entries and waiting delays never carry
    // over to the next test.
    void init() { m_bed = std::make_unique<RunsBed>(); }
    void cleanup() { m_bed.reset(); }

    // Each row gives a session or none, the API port, and the expected API and app RunStatus; the
    // third field is false only in the row with no session.
    void runStatusTexts_data()
    {
        QTest::addColumn<std::optional<TerminalSession>>("session");
        QTest::addColumn<int>("port");
        QTest::addColumn<RunStatus>("api");
        QTest::addColumn<RunStatus>("app");
        QTest::newRow("never ran") << std::optional<TerminalSession>() << 0
                                   << RunStatus { "API stopped", "muted", false }
                                   << RunStatus { "App not running", "muted", false };
        // An idle session reads like no run, but its third field is true because a session exists.
        QTest::newRow("idle") << std::optional(session(TerminalRunState::idle)) << 8812
                              << RunStatus { "API stopped", "muted", true }
                              << RunStatus { "App not running", "muted", true };
        // Starting already counts as running, and a port of 0 is shown as :3000.
        QTest::newRow("starting, no port yet") << std::optional(session(TerminalRunState::starting)) << 0
                                               << RunStatus { "API running · :3000", "success", true }
                                               << RunStatus { "App running", "success", true };
        QTest::newRow("running") << std::optional(session(TerminalRunState::running)) << 8812
                                 << RunStatus { "API running · :8812", "success", true }
                                 << RunStatus { "App running", "success", true };
        // A user stop ends with exit code -1 and still reads as a plain stop in the muted role.
        QTest::newRow("stopped by the user")
            << std::optional(session(TerminalRunState::stopped, -1)) << 8812
            << RunStatus { "API stopped", "muted", true } << RunStatus { "App not running", "muted", true };
        // Only the failed state moves both texts to the error role.
        QTest::newRow("failed") << std::optional(session(TerminalRunState::failed, 1)) << 8812
                                << RunStatus { "API stopped with an error", "error", true }
                                << RunStatus { "App stopped with an error", "error", true };
    }
    void runStatusTexts()
    {
        QFETCH(std::optional<TerminalSession>, session);
        QFETCH(int, port);
        QFETCH(RunStatus, api);
        QFETCH(RunStatus, app);
        // An empty optional becomes a null pointer, which is the "never ran" row.
        const TerminalSession* shown = session ? &*session : nullptr;
        QCOMPARE(apiRunStatus(shown, port), api);
        QCOMPARE(appRunStatus(shown), app);
    }

    // The count text is the number of listed problems, with "problem" for one; the role is error
    // if any listed problem is an error or the error log is set, warning if only warnings are
    // listed, and success otherwise.
    void problemCounts_data()
    {
        QTest::addColumn<BuildErrors>("result");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("role");
        Problem warning;
        warning.isError = false;
        Problem error;
        error.isError = true;
        QTest::newRow("clean") << BuildErrors {} << "No problems"
                               << "success";
        QTest::newRow("one warning") << BuildErrors { {}, {}, { warning } } << "1 problem"
                                     << "warning";
        QTest::newRow("two with an error") << BuildErrors { {}, {}, { warning, error } } << "2 problems"
                                           << "error";
        // An error log with no listed problems still makes the role error while the count stays 0.
        QTest::newRow("an error log, nothing listed")
            << BuildErrors { {}, "Compiler crashed", {} } << "0 problems"
            << "error";
    }
    void problemCounts()
    {
        QFETCH(BuildErrors, result);
        QFETCH(QString, text);
        QFETCH(QString, role);
        QCOMPARE(problemCountText(result), text);
        QCOMPARE(problemCountRole(result), role);
    }

    void anEmptyPanelOffersOnlyToClose()
    {
        int closed = 0;
        // The close callback counts clicks, so the check below shows that one click calls it
        // exactly once.
        TerminalPanel panel(m_bed->terminals, [&closed] { ++closed; });
        panel.resize(900, 400);
        panel.show();
        QVERIFY(panel.showsEmptyText());
        QCOMPARE(panel.tabTitles(), QStringList());
        QCOMPARE(visibleActions(panel), QStringList { "Close the terminal" });
        // The first QLabel child is the empty-state text while no session exists.
        QVERIFY(panel.findChild<QLabel*>()->text().startsWith(QLatin1String("Nothing has run yet.")));
        panel.action(QStringLiteral("Close the terminal"))->click();
        QCOMPARE(closed, 1);
    }

    void thePanelFollowsItsSessions()
    {
        TerminalPanel panel(m_bed->terminals, [] {});
        panel.resize(900, 400);
        panel.show();

        // A failed run: a tab with its exit code; the terminal is the session's.
        await(m_bed->terminals.run(
            kApi, RunSpec { "echo broken; exit 1", m_bed->dir.path(), {} }, QStringLiteral("API")));
        // A failed run's tab shows its title and an "exit 1" label; the wait covers the run
        // finishing.
        QTRY_COMPARE_WITH_TIMEOUT(tabLabels(panel), (QStringList { "API", "exit 1" }), kGuardMs);
        QVERIFY(!panel.showsEmptyText());
        // The panel shows the session's own controller, so both point to the same object.
        QCOMPARE(panel.terminalOf(kApi)->controller(), m_bed->terminals.session(kApi)->controller);
        QVERIFY(panel.terminalOf(kApi)->properties().isInteractive);
        QCOMPARE(visibleActions(panel),
            (QStringList { "Restart", "Stop", "Copy selection, or all output", "Export output to a file",
                "Clear", "Close the terminal" }));
        // After a failure nothing is running: Restart is offered and Stop is disabled.
        QVERIFY(panel.action(QStringLiteral("Restart"))->isEnabled());
        QVERIFY(!panel.action(QStringLiteral("Stop"))->isEnabled());

        // A long run: stopping it from the panel is no failure, and the exit label goes.
        await(m_bed->terminals.run(
            kApi, RunSpec { "exec sleep 600", m_bed->dir.path(), {} }, QStringLiteral("API")));
        // Running again under the same id reuses the tab; Stop is enabled once the sleep is live,
        // and the old exit label is gone.
        QTRY_VERIFY_WITH_TIMEOUT(panel.action(QStringLiteral("Stop"))->isEnabled(), kGuardMs);
        QCOMPARE(tabLabels(panel), QStringList { "API" });
        panel.action(QStringLiteral("Stop"))->click();
        // stop updates the state at once; only the buttons follow later.
        QCOMPARE(m_bed->terminals.session(kApi)->state, TerminalRunState::stopped);
        QTRY_VERIFY_WITH_TIMEOUT(!panel.action(QStringLiteral("Stop"))->isEnabled(), kGuardMs);
        // A stop by the user shows no exit label, unlike the failed run above.
        QCOMPARE(tabLabels(panel), QStringList { "API" });

        // The tab's cross closes the session; its terminal goes with it.
        QPointer<EmbeddedTerminal> terminal = panel.terminalOf(kApi);
        // The tab's cross is found by its tooltip, which is "Close " followed by the tab title.
        QToolButton* cross = nullptr;
        for (QToolButton* button : panel.findChildren<QToolButton*>()) {
            if (button->toolTip() == QLatin1String("Close API"))
                cross = button;
        }
        QVERIFY(cross);
        cross->click();
        // Closing removes the session at once, and the QPointer shows that its terminal widget was
        // deleted too.
        QCOMPARE(m_bed->terminals.sessionCount(), 0);
        QVERIFY(terminal.isNull());
        // Once the last session is gone the panel goes back to its empty text, with only the close
        // action left.
        QTRY_VERIFY_WITH_TIMEOUT(panel.showsEmptyText(), kGuardMs);
        QTRY_COMPARE_WITH_TIMEOUT(visibleActions(panel), QStringList { "Close the terminal" }, kGuardMs);
    }

    void theStatusBarAndRunButtonsFollowTheRuns()
    {
        const int port = freeApiPort();
        VelmoraProject project = nodeProject(m_bed->dir.path(), port);
        // A PostgreSQL database makes the first status text show the database type and name.
        project.db.type = DbType::postgres;
        project.db.database = QStringLiteral("shop_dev");
        WorkspaceController workspace(project);
        // Starting in the plan view lets the check below see the terminal toggle return to it.
        workspace.viewState().setView(WorkspaceView::plan);
        ThemeController theme(new DarkDesktop);
        WorkspaceStatusBar bar(workspace, m_bed->terminals, theme);
        RunButtons buttons(workspace, m_bed->terminals);
        bar.resize(1200, WorkspaceStatusBar::kHeight);
        bar.show();
        buttons.show();

        // No problem count is shown until build errors are set; the folder always comes last.
        QCOMPARE(bar.statusTexts(),
            (QStringList { "PostgreSQL · shop_dev", "API stopped", "App not running", project.folder }));
        // With no API session the API status can't be clicked, since there is no output to show.
        QVERIFY(!bar.apiStatus()->isClickable());
        QCOMPARE(buttons.apiButton()->text(), QStringLiteral("Run API"));
        QCOMPARE(buttons.appButton()->text(), QStringLiteral("Run app"));
        // The app button's menu lists one action per host run device, in the same order.
        QStringList devices;
        for (const QAction* action : buttons.appMenu()->actions())
            devices << action->text();
        QStringList labels;
        for (const RunDevice& device : HostOs::runDevices())
            labels << device.label;
        QCOMPARE(devices, labels);

        // The API button runs the API; both follow it.
        QDir(project.apiDir()).mkpath(QStringLiteral("node_modules"));
        // Clicking starts the API from the project; once it runs the button shows the port read
        // from api/.env.
        buttons.apiButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(buttons.apiButton()->text(), QStringLiteral("API :%1").arg(port), kGuardMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            bar.apiStatus()->text(), QStringLiteral("API running · :%1").arg(port), kGuardMs);
        // While the API runs, its status becomes clickable and offers to show the output.
        QVERIFY(bar.apiStatus()->isClickable());
        QCOMPARE(bar.apiStatus()->toolTip(), QStringLiteral("Show the output"));
        QCOMPARE(bar.appStatus()->text(), QStringLiteral("App not running"));

        // Its status opens the terminal on its session; the toggle shows that.
        QCOMPARE(bar.terminalToggle()->toolTip(), QStringLiteral("Show the terminal"));
        // The click lands inside the label; it switches the view to the terminal and makes the API
        // session active.
        QTest::mouseClick(bar.apiStatus(), Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(workspace.view(), WorkspaceView::terminal);
        QCOMPARE(m_bed->terminals.activeSession()->id, kApi);
        QVERIFY(bar.terminalToggle()->isHighlighted());
        QCOMPARE(bar.terminalToggle()->toolTip(), QStringLiteral("Hide the terminal"));
        // The toggle hides the terminal again and brings back the view that was showing before,
        // here the plan.
        bar.terminalToggle()->click();
        QCOMPARE(workspace.view(), WorkspaceView::plan);

        // A long action replaces the status with its label.
        workspace.setBusy(QStringLiteral("Writing pages"));
        // While busy, the label replaces every other status text.
        QTRY_COMPARE_WITH_TIMEOUT(bar.statusTexts(), QStringList { "Writing pages" }, kGuardMs);
        workspace.setBusy(QString());
        // Empty BuildErrors still count as a result, which adds "No problems" to the bar.
        workspace.check().setBuildErrors(BuildErrors {});
        QTRY_COMPARE_WITH_TIMEOUT(bar.problems()->text(), QStringLiteral("No problems"), kGuardMs);

        // A stop made straight on the controller is also followed by the buttons and the bar.
        m_bed->terminals.stop(kApi);
        QTRY_COMPARE_WITH_TIMEOUT(buttons.apiButton()->text(), QStringLiteral("Run API"), kGuardMs);
        // The problem count comes just before the folder.
        QCOMPARE(bar.statusTexts(),
            (QStringList {
                "PostgreSQL · shop_dev", "API stopped", "App not running", "No problems", project.folder }));
    }

private:
    // Created in init and destroyed in cleanup.
    std::unique_ptr<RunsBed> m_bed;
};

// QTEST_MAIN and not the GUI-less variant, since these tests show widgets.
QTEST_MAIN(TerminalPanelTest)
#include "tst_terminal_panel.moc"
