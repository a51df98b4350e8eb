// What the progress screen shows for a run, worked out by describeRun: the counter, the bar, the
// step rows, the tips, the clock and the failure texts.

#include "models/build_run_view.h"
#include "models/project.h"

#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

/// "pages:active check:waiting" → the run's steps.
QList<std::pair<RunStep, RunStepState>> parseSteps(const QString& text)
{
    // Every part must be written as step:state with known names, because the parsed values are
    // used directly.
    QList<std::pair<RunStep, RunStepState>> steps;
    for (const QString& part : text.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList pair = part.split(u':');
        steps.append({ *tryParseEnum<RunStep>(pair[0]), *tryParseEnum<RunStepState>(pair[1]) });
    }
    return steps;
}

/// A run and a project whose pages have the statuses of `pages`, one letter a page: P planned,
/// W being written, G written, F failed. The pages are "Page 1", "Page 2", ...; failed pages
/// get the note "Reason N" unless `notes` says otherwise.
struct Fixture {
    // The project holds the pages. The run starts with its title and no steps, and gets its steps
    // and page ids from the constructor.
    VelmoraProject project;
    BuildRun run { u"Writing the pages"_s, {} };

    // Any letter other than W, G or F, 'P' included, makes a planned page. Every page id is added
    // to the run in order.
    Fixture(const QString& steps, const QString& pages, bool ended = false, QStringList notes = {})
    {
        run.steps = parseSteps(steps);
        for (int i = 0; i < pages.size(); ++i) {
            PageSpec page;
            page.id = u"page_%1"_s.arg(i + 1);
            page.title = u"Page %1"_s.arg(i + 1);
            const QChar mark = pages[i];
            page.status = mark == u'W' ? PageStatus::generating
                : mark == u'G'         ? PageStatus::generated
                : mark == u'F'         ? PageStatus::failed
                                       : PageStatus::planned;
            if (page.status == PageStatus::failed)
                page.notes = i < notes.size() ? notes[i] : u"Reason %1"_s.arg(i + 1);
            project.pages.append(page);
            run.pages.append(page.id);
        }
        if (ended)
            run.finishedAt = run.startedAt;
    }

    // The view is taken at the run's own start time, so the elapsed time is always "0:00" here.
    RunView view(const QString& busy = {}, int ticks = 0) const
    {
        return describeRun(run, project, busy, run.startedAt, ticks);
    }
};

// Each detail becomes "title: text", or just its text when it has no title, as run errors do. The
// details are joined with " | ".
QString detailsText(const RunView& view)
{
    QStringList lines;
    for (const RunFailureDetail& detail : view.details)
        lines << (detail.title.isEmpty() ? detail.text : detail.title + u": "_s + detail.text);
    return lines.join(u" | "_s);
}

} // namespace

class RunViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Progress is the done steps plus the share of the active pages step, over the number of
    // steps. For example, "GGFWPP" has 3 of 6 pages written or failed, so step 1 of 2 gives 0.5 /
    // 2, and after a done baseApp step it gives (1 + 0.5) / 3. A run with one step has no counter
    // and an indeterminate bar, except for a lone pages step. A failed run has no counter and a
    // determinate bar.
    void counterAndBar_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("pages");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<QString>("counter"); // empty: no counter line
        QTest::addColumn<bool>("determinate");
        QTest::addColumn<double>("progress");

        QTest::newRow("one step running: no counter, indeterminate") << "plan:active"
                                                                     << "" << false << "" << false << 0.0;
        QTest::newRow("one step before it starts") << "schema:waiting"
                                                   << "" << false << "" << false << 0.0;
        QTest::newRow("pages active, 3 of 6 written or failed")
            << "pages:active check:waiting"
            << "GGFWPP" << false << "Step 1 of 2" << true << 0.5 / 2;
        QTest::newRow("pages active after a done step")
            << "baseApp:done pages:active check:waiting"
            << "GGFWPP" << false << "Step 2 of 3" << true << 1.5 / 3;
        // Once the pages step is done it counts as a whole step. Its pages add nothing more on
        // top: 1 / 2 = 0.5.
        QTest::newRow("pages done: no fraction on top") << "pages:done check:active"
                                                        << "GGGG" << false << "Step 2 of 2" << true << 0.5;
        QTest::newRow("one page written on its own") << "pages:active"
                                                     << "W" << false << "" << true << 0.0;
        // Both done steps count toward the bar, 2 / 3, while the counter reads "Step 2 of 3".
        QTest::newRow("none active: the done steps count") << "schema:done plan:done pages:waiting"
                                                           << "" << false << "Step 2 of 3" << true << 2.0 / 3;
        QTest::newRow("nothing started: step 1") << "pages:waiting check:waiting"
                                                 << "PP" << false << "Step 1 of 2" << true << 0.0;
        QTest::newRow("failed: no counter, determinate") << "edits:failed"
                                                         << "" << true << "" << true << 0.0;
        QTest::newRow("failed after two steps") << "pages:done check:failed"
                                                << "GG" << true << "" << true << 0.5;
    }

    void counterAndBar()
    {
        QFETCH(QString, steps);
        QFETCH(QString, pages);
        QFETCH(bool, ended);
        QFETCH(QString, counter);
        QFETCH(bool, determinate);
        QFETCH(double, progress);

        // Every case here uses the fixture's default view, with no busy label and zero ticks.
        const RunView view = Fixture(steps, pages, ended).view();
        QCOMPARE(view.stepCounter.value_or(QString()), counter);
        // The counter must be missing, not an empty string, when the data column is empty.
        QCOMPARE(view.stepCounter.has_value(), !counter.isEmpty());
        QCOMPARE(view.determinate, determinate);
        QCOMPARE(view.progress, progress);
        // shownProgress never drops below 0.03, so a real 0 draws as a small bar.
        QCOMPARE(view.shownProgress(), std::max(progress, 0.03));
    }

    // When only pages failed and the run has no error, the heading counts the failed pages. A run
    // with a single page names that page instead. A run error or a failed step other than pages
    // gives "<run title> stopped", with a subheading that names the failed step. The error detail
    // comes before the page details. The retry button appears only when the run has a retry
    // action, and its label counts the failed pages.
    void failure_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("pages");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("retry");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("subheading");
        QTest::addColumn<QString>("button"); // empty: no retry button
        QTest::addColumn<QString>("details");

        const QString otherPages
            = u"The other pages are written. Try the failed ones again, or change their details first."_s;
        QTest::newRow("two of five pages")
            << "pages:failed check:waiting"
            << "GFGFG"
            << "" << true << "2 of 5 pages were not written" << otherPages << "Write the 2 failed pages again"
            << "Page 2: Reason 2 | Page 4: Reason 4";
        QTest::newRow("one of three pages")
            << "pages:failed"
            << "GGF"
            << "" << true << "1 of 3 pages were not written" << otherPages << "Write the 1 failed page again"
            << "Page 3: Reason 3";
        QTest::newRow("the run's only page")
            << "pages:failed"
            << "F"
            << "" << true << "Page 1 was not written"
            << "Nothing was changed on disk for this page. Try again, or change its details first."
            << "Try again"
            << "Page 1: Reason 1";
        QTest::newRow("the check step failed after the pages")
            << "pages:done check:failed"
            << "GGG"
            << "Checking for errors\n\nflutter analyze exited with 3" << true << "Writing the pages stopped"
            << "Something went wrong in \"Check for errors\". Nothing finished so far is lost."
            << "Try again"
            << "Checking for errors\n\nflutter analyze exited with 3";
        QTest::newRow("a failed page with an error is not only pages")
            << "pages:failed check:waiting"
            << "GF"
            << "Writing the pages\n\nThe AI service is down." << true << "Writing the pages stopped"
            << "Something went wrong in \"Write the pages\". Nothing finished so far is lost."
            << "Try again"
            << "Writing the pages\n\nThe AI service is down. | Page 2: Reason 2";
        QTest::newRow("an error and no failed step")
            << "pages:active check:waiting"
            << ""
            << "Writing the pages" << false << "Writing the pages stopped"
            << "Something went wrong. Nothing finished so far is lost."
            << ""
            << "Writing the pages";
        QTest::newRow("no retry action: no button")
            << "pages:failed check:waiting"
            << "FF"
            << "" << false << "2 of 2 pages were not written" << otherPages << ""
            << "Page 1: Reason 1 | Page 2: Reason 2";
    }

    void failure()
    {
        QFETCH(QString, steps);
        QFETCH(QString, pages);
        QFETCH(QString, error);
        QFETCH(bool, retry);
        QFETCH(QString, heading);
        QFETCH(QString, subheading);
        QFETCH(QString, button);
        QFETCH(QString, details);

        // Every case is an ended run with a busy label passed in. The failure view must show no
        // tip and no note.
        Fixture fixture(steps, pages, true);
        if (!error.isEmpty())
            fixture.run.error = error;
        if (retry)
            fixture.run.retry = []() -> QCoro::Task<> { co_return; };
        const RunView view = fixture.view(u"Busy"_s);
        QVERIFY(view.failed);
        QCOMPARE(view.badgeIcon, u"exclamation"_s);
        QCOMPARE(view.heading, heading);
        QCOMPARE(view.subheading, subheading);
        QCOMPARE(view.canRetry ? view.retryLabel : QString(), button);
        QCOMPARE(detailsText(view), details);
        QVERIFY(view.tip.isEmpty());
        QVERIFY(view.note.isEmpty());
    }

    // Page 1 is written, so it gives no detail. Page 2's blank note "  \n" counts as no note, and
    // the fixed text "No reason was given." replaces it.
    void failedPageWithoutNotes()
    {
        const RunView view = Fixture(u"pages:failed"_s, u"GF"_s, true, { QString(), u"  \n"_s }).view();
        QCOMPARE(detailsText(view), u"Page 2: No reason was given."_s);
    }

    void stepRows()
    {
        // The fixture has one page of each kind, so each chip tooltip can be checked. Only the
        // pages row carries a page count, which includes written pages only, and only the active
        // row is highlighted.
        const RunView running = Fixture(u"schema:done pages:active check:waiting"_s, u"GWPF"_s).view();
        QStringList rows;
        for (const RunStepRow& row : running.rows)
            rows << u"%1 %2%3%4 [%5]"_s.arg(row.label, enumName(row.state),
                row.highlighted ? u" highlighted"_s : QString(),
                row.notStarted ? u" not started"_s : QString(), row.pagesCount);
        QCOMPARE(rows,
            QStringList({ u"Design the database done []"_s, u"Write the pages active highlighted [1 of 4]"_s,
                u"Check for errors waiting []"_s }));

        QStringList chips;
        for (const RunPageChip& chip : running.rows[1].chips)
            chips << chip.title + u": "_s + chip.tooltip
                    + (chip.highlighted ? u" (highlighted)"_s : QString());
        // The page being written is the only highlighted chip.
        QCOMPARE(chips,
            QStringList({ u"Page 1: Written"_s, u"Page 2: Writing (highlighted)"_s,
                u"Page 3: Waiting its turn"_s, u"Page 4: Failed; write it again from its card"_s }));
        QCOMPARE(running.rows[1].description,
            u"Each page gets an Express route file and a Flutter screen, 4 pages at a time."_s);

        // Once the run failed, the steps that never ran say so.
        const RunView failed
            = Fixture(u"schema:done pages:failed edits:waiting check:waiting"_s, u"GF"_s, true).view();
        QStringList notStarted;
        for (const RunStepRow& row : failed.rows)
            notStarted << (row.notStarted ? u"Not started"_s : enumName(row.state));
        QCOMPARE(notStarted, QStringList({ u"done"_s, u"failed"_s, u"Not started"_s, u"Not started"_s }));
    }

    // The run lists a page that the project no longer has. It is left out of both the count and
    // the chips, so the count reads 1 of 2, not 1 of 3.
    void pagesTheProjectLostAreLeftOut()
    {
        Fixture fixture(u"pages:active"_s, u"GP"_s);
        fixture.run.pages.append(u"deleted_page"_s);
        const RunView view = fixture.view();
        QCOMPARE(view.rows[0].pagesCount, u"1 of 2"_s);
        QCOMPARE(view.rows[0].chips.size(), 2);
    }

    // The subheading is the busy label followed by an ellipsis. With no busy label it reads
    // "Finishing up…". The badge icon follows the active step, and "sparkle" is used when no step
    // is active.
    void runningHeading_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("busy");
        QTest::addColumn<QString>("subheading");
        QTest::addColumn<QString>("badge");

        QTest::newRow("busy label") << "pages:active"
                                    << "Writing Orders"
                                    << "Writing Orders…"
                                    << "code";
        QTest::newRow("idle between actions") << "pages:done check:waiting"
                                              << ""
                                              << "Finishing up…"
                                              << "sparkle";
        QTest::newRow("edits") << "edits:active"
                               << "Changing Orders"
                               << "Changing Orders…"
                               << "edit-note";
        QTest::newRow("check") << "pages:done check:active"
                               << "Checking"
                               << "Checking…"
                               << "fact-check";
        QTest::newRow("base app") << "baseApp:active"
                                  << "npm install"
                                  << "npm install…"
                                  << "package";
    }

    void runningHeading()
    {
        QFETCH(QString, steps);
        QFETCH(QString, busy);
        QFETCH(QString, subheading);
        QFETCH(QString, badge);

        const RunView view = Fixture(steps, QString()).view(busy);
        QVERIFY(!view.failed);
        QCOMPARE(view.heading, u"Writing the pages"_s);
        QCOMPARE(view.subheading, subheading);
        QCOMPARE(view.badgeIcon, badge);
        QCOMPARE(view.note, u"This screen closes by itself when the work is done."_s);
        QVERIFY(view.details.isEmpty());
    }

    // The tip index is ticks / 7, wrapping round the step's list. With no step active, the first
    // step's tips are used: 14 ticks gives plan tip 2.
    void tips_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("tip"); // index into the step's tips
        QTest::addColumn<QString>("step");

        QTest::newRow("first second") << "pages:active" << 0 << 0 << "pages";
        QTest::newRow("still the first after 6 s") << "pages:active" << 6 << 0 << "pages";
        QTest::newRow("the second after 7 s") << "pages:active" << 7 << 1 << "pages";
        QTest::newRow("the fifth after 28 s") << "pages:active" << 28 << 4 << "pages";
        // 35 ticks gives index 5, which wraps back to tip 0 after the fifth tip.
        QTest::newRow("round again after 35 s") << "pages:active" << 35 << 0 << "pages";
        QTest::newRow("none active: the first step's") << "plan:waiting pages:waiting" << 14 << 2 << "plan";
        QTest::newRow("the active step's, not the first") << "pages:done check:active" << 7 << 1 << "check";
    }

    void tips()
    {
        QFETCH(QString, steps);
        QFETCH(int, ticks);
        QFETCH(int, tip);
        QFETCH(QString, step);

        const RunView view = Fixture(steps, QString()).view(QString(), ticks);
        QCOMPARE(view.tip, runStepTips(*tryParseEnum<RunStep>(step)).at(tip));
    }

    // Elapsed time is shown as minutes:seconds, with the seconds rounded down. The minutes keep
    // counting past an hour, and a negative time shows as 0:00.
    void elapsed_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");

        QTest::newRow("start") << qint64(0) << "0:00";
        QTest::newRow("under a second") << qint64(999) << "0:00";
        QTest::newRow("seconds get two digits") << qint64(7'000) << "0:07";
        QTest::newRow("a minute and five") << qint64(65'400) << "1:05";
        QTest::newRow("past an hour stays in minutes") << qint64(75 * 60'000 + 2'000) << "75:02";
        QTest::newRow("a clock set back") << qint64(-3'000) << "0:00";
    }

    void elapsed()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, text);
        QCOMPARE(formatElapsed(milliseconds), text);
    }

    // While the run is going, elapsed time is measured up to the time passed in. Once the run has
    // ended, it is measured up to finishedAt, so 90 seconds still reads 1:30 at 600.
    void elapsedStopsWhenTheRunEnds()
    {
        BuildRun run(u"Planning Shop"_s, { RunStep::plan });
        const auto at = [&](qint64 seconds) {
            return Timestamp::fromMicroseconds(run.startedAt.microsecondsSinceEpoch() + seconds * 1'000'000);
        };
        QCOMPARE(describeRun(run, VelmoraProject(), {}, at(42), 0).elapsed, u"0:42"_s);
        run.finishedAt = at(90);
        QCOMPARE(describeRun(run, VelmoraProject(), {}, at(600), 0).elapsed, u"1:30"_s);
    }
};

// Only the model functions are tested here, so no GUI application is created.
QTEST_GUILESS_MAIN(RunViewTest)
#include "tst_run_view.moc"
