// The review of an AI edit wired to a real workspace: the header's texts and the rules of its
// buttons, the summary pane and its checks, ticks of whole files and of single changes reaching
// the review state (and, accepted, the disk), the screen while files are compared off the UI
// thread, and diffs of a replaced edit or a replaced file text.

#include "controllers/workspace_controller.h"
#include "pages/workspace/diff_view.h"
#include "pages/workspace/review_diff_pane.h"
#include "pages/workspace/review_diffs.h"
#include "pages/workspace/review_file_list.h"
#include "pages/workspace/review_header.h"
#include "pages/workspace/review_parts.h"
#include "pages/workspace/review_summary.h"
#include "pages/workspace/review_view.h"
#include "scripted_http_server.h"
#include "test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

// The three paths below, together with this one, are the files an edit touches in these tests.
// kOld appears only as a deletion.
const QString kPage = u"app/lib/features/rooms/rooms_page.dart"_s;
const QString kWidget = u"app/lib/features/rooms/room_card.dart"_s;
const QString kRoute = u"api/src/routes/rooms.js"_s;
const QString kOld = u"app/lib/features/rooms/old_list.dart"_s;

// Two hunks: b becomes B, e becomes E.
const QString kBefore = u"a\nb\nc\nd\ne"_s;
const QString kAfter = u"a\nB\nc\nd\nE"_s;

// The count labels use the Unicode minus sign U+2212, not an ASCII hyphen, so expected texts are
// built from this constant.
const QString kMinus = QString(QChar(0x2212));

// With its defaults, the change is the two-hunk kBefore to kAfter edit.
FileChange change(const QString& path, const QString& before = kBefore, const QString& after = kAfter)
{
    FileChange file;
    file.path = path;
    file.before = before;
    file.after = after;
    return file;
}

/// An edit of the rooms page; `ticks` has a letter per file: A taken whole, P some changes left
/// out, N unticked.
PendingEdit roomsEdit(const QString& ticks = u"AAA"_s, int deletions = 0)
{
    PendingEdit edit;
    edit.id = u"rooms"_s;
    edit.instruction = u"Add a filter"_s;
    const QString paths[] = { kPage, kWidget, kRoute };
    for (int i = 0; i < ticks.size(); ++i) {
        // Paths cycle with i % 3, so a fourth letter would reuse the page path.
        FileChange file = change(paths[i % 3]);
        // A "P" file counts as accepted, with hunk 1 recorded as left out.
        file.accepted = ticks[i] != u'N';
        if (ticks[i] == u'P')
            file.leftOut = { 1 };
        edit.changes.append(file);
    }
    for (int i = 0; i < deletions; ++i)
        edit.deletions.append(kOld);
    return edit;
}

QString text(QWidget* root, const QString& name)
{
    auto* label = root->findChild<QLabel*>(name);
    // When the label is missing, this returns a marker naming it, so a failed comparison shows
    // which label was absent.
    return label ? label->text() : u"(no %1)"_s.arg(name);
}

/// What the file's row says about its lines: "+1 −1", or "…" while it is compared.
QString counts(ReviewView& view, int row)
{
    return text(view.fileList()->rows().at(row), u"fileCounts"_s);
}

QString acceptLabel(ReviewView& view)
{
    // The accessible name holds the label with a single "&", unlike the button text (see the
    // acceptButton test).
    return view.header()->acceptButton()->accessibleName();
}

/// Clicks the hunk's control in the diff view, scrolled into sight first.
void clickHunk(DiffView* diff, int hunk)
{
    // The hunk's first row is scrolled into view first. An empty control rectangle means it is
    // still out of sight; QVERIFY2 records that failure but returns only from this helper.
    diff->ensureRowVisible(diff->hunks().at(hunk).first);
    const QRect control = diff->hunkControlRect(hunk);
    QVERIFY2(!control.isEmpty(), "the hunk's control is out of sight");
    QTest::mouseClick(diff->viewport(), Qt::LeftButton, {}, control.center());
}

} // namespace

class ReviewViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // init runs before every test function and builds a fresh workspace whose plan has one
    // generated page, "rooms". Rows that use the id "gone" therefore point at a page outside the
    // plan.
    void init()
    {
        m_stores = std::make_unique<Test::IsolatedStores>();
        m_dir = std::make_unique<QTemporaryDir>();
        VelmoraProject project = VelmoraProject::create(m_dir->path());
        project.name = u"Bookings"_s;
        PageSpec rooms;
        rooms.id = u"rooms"_s;
        rooms.title = u"Rooms"_s;
        rooms.status = PageStatus::generated;
        project.pages = { rooms };
        m_workspace = std::make_unique<WorkspaceController>(project);
    }
    // The workspace is reset before the stores. The temporary directory is replaced at the next
    // init.
    void cleanup()
    {
        m_workspace.reset();
        m_stores.reset();
    }

    void header_data()
    {
        QTest::addColumn<QString>("instruction");
        QTest::addColumn<bool>("appWide");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("deletions");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("files");
        QTest::addColumn<bool>("revise");

        // This row has two changes plus one deletion, so it reads "3 files"; of all the rows, only
        // this page edit offers Revise.
        QTest::newRow("page edit") << u"Add a filter"_s << false << u"rooms"_s << 1 << u"Review AI edit"_s
                                   << u"\"Add a filter\""_s << u" · 3 files · "_s << true;
        // Setting appWide turns the title into an app change, and Revise is no longer offered.
        QTest::newRow("app change") << u"Add bookings"_s << true << u"rooms"_s << 0 << u"Review app change"_s
                                    << u"\"Add bookings\""_s << u" · 2 files · "_s << false;
        // An empty instruction makes the edit a fix, and the subtitle names the page's title,
        // "Rooms", taken from the plan.
        QTest::newRow("build fix") << QString() << false << u"rooms"_s << 0 << u"Review AI fix"_s
                                   << u"A fix for the build errors on Rooms"_s << u" · 2 files · "_s << false;
        // When the id is not in the plan, the fix's subtitle falls back to "this page".
        QTest::newRow("fix of a page that left the plan")
            << QString() << false << u"gone"_s << 0 << u"Review AI fix"_s
            << u"A fix for the build errors on this page"_s << u" · 2 files · "_s << false;
        QTest::newRow("edit of a page that left the plan")
            << u"Add a filter"_s << false << u"gone"_s << 0 << u"Review AI edit"_s << u"\"Add a filter\""_s
            << u" · 2 files · "_s << false;
    }
    void header()
    {
        QFETCH(QString, instruction);
        QFETCH(bool, appWide);
        QFETCH(QString, page);
        QFETCH(int, deletions);
        PendingEdit edit = roomsEdit(u"AA"_s, deletions);
        edit.instruction = instruction;
        edit.appWide = appWide;
        edit.id = page;
        m_workspace->review().setPendingEdit(edit);
        ReviewView view(*m_workspace);
        view.resize(1200, 800);

        QTEST(text(&view, u"reviewTitle"_s), "title");
        QTEST(text(&view, u"reviewSubtitle"_s), "subtitle");
        QTEST(text(&view, u"reviewFileCount"_s), "files");
        QTEST(view.summary()->offersRevise(), "revise");
        // Two files of +2 −2 each give +4 −4 in total; counts arrive only after comparison, hence
        // QTRY.
        QTRY_COMPARE(text(&view, u"reviewAdded"_s), u"+4"_s);
        QCOMPARE(text(&view, u"reviewRemoved"_s), kMinus + u"4"_s);
        QCOMPARE(view.header()->discardButton()->text(), u"Discard all"_s);
    }

    void acceptButton_data()
    {
        QTest::addColumn<QString>("ticks");
        QTest::addColumn<int>("deletions");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("enabled");

        // The label counts ticked files and says "all" only when every file is taken whole.
        QTest::newRow("all ticked") << u"AAA"_s << 0 << false << u"Accept all & reload"_s << true;
        QTest::newRow("some unticked") << u"ANA"_s << 0 << false << u"Accept 2 & reload"_s << true;
        // With nothing ticked, the button is enabled only if there is a deletion to apply.
        QTest::newRow("all unticked, no deletions")
            << u"NNN"_s << 0 << false << u"Accept 0 & reload"_s << false;
        QTest::newRow("all unticked, one deletion")
            << u"NNN"_s << 1 << false << u"Accept 0 & reload"_s << true;
        // A partly taken file counts as ticked, but because it is not whole the label shows "3"
        // rather than "all".
        QTest::newRow("a partly taken file is ticked, not all")
            << u"APA"_s << 0 << false << u"Accept 3 & reload"_s << true;
        QTest::newRow("only deletions") << QString() << 1 << false << u"Accept all & reload"_s << true;
        // Busy keeps the label but disables accept, discard and revise alike.
        QTest::newRow("busy") << u"AAA"_s << 0 << true << u"Accept all & reload"_s << false;
    }
    void acceptButton()
    {
        QFETCH(QString, ticks);
        QFETCH(int, deletions);
        QFETCH(bool, busy);
        m_workspace->review().setPendingEdit(roomsEdit(ticks, deletions));
        // A non-empty busy text makes the workspace busy; an empty one clears it, as in
        // ticksAndSelection.
        if (busy)
            m_workspace->setBusy(u"Checking for errors"_s);
        ReviewView view(*m_workspace);

        QPushButton* accept = view.header()->acceptButton();
        QTEST(acceptLabel(view), "label");
        QTEST(accept->isEnabled(), "enabled");
        QCOMPARE(view.header()->discardButton()->isEnabled(), !busy);
        QCOMPARE(view.summary()->reviseButton()->isEnabled(), !busy);
        // A shortcut mark would swallow the "&" on screen.
        QCOMPARE(accept->text(), QString(acceptLabel(view)).replace(u"&"_s, u"&&"_s));
        // The tick boxes are read back as letters: Checked is A, PartiallyChecked is P, anything
        // else is N. They must equal the input, so the rows mirror the edit's ticks.
        QString shownTicks;
        for (ReviewFileRow* row : view.fileList()->rows()) {
            const Qt::CheckState state = row->tickBox()->checkState();
            shownTicks += state == Qt::Checked ? u'A' : state == Qt::PartiallyChecked ? u'P' : u'N';
        }
        QCOMPARE(shownTicks, ticks);
    }

    void summary_data()
    {
        QTest::addColumn<QString>("explanation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("deletions");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("checks");

        // The page path keeps all three checks as check-circles. A file outside the page's folder,
        // or any deletion, turns the first two into warnings, and an empty explanation falls back
        // to a stock sentence.
        QTest::newRow("page files, nothing deleted")
            << u"Rooms: added a filter."_s << kPage << 0 << u"Rooms: added a filter."_s
            << QStringList { u"check-circle Only page files are changed"_s,
                   u"check-circle No files deleted"_s, u"check-circle Checked again after you accept"_s };
        QTest::newRow("a shared file, two deletions")
            << QString() << u"app/lib/main.dart"_s << 2 << u"The AI proposes these changes."_s
            << QStringList { u"warning Only page files are changed"_s, u"warning 2 file(s) deleted"_s,
                   u"check-circle Checked again after you accept"_s };
    }
    void summary()
    {
        QFETCH(QString, explanation);
        QFETCH(QString, path);
        QFETCH(int, deletions);
        PendingEdit edit = roomsEdit(u"A"_s, deletions);
        edit.explanation = explanation;
        edit.changes[0].path = path;
        m_workspace->review().setPendingEdit(edit);
        ReviewView view(*m_workspace);

        QTEST(text(&view, u"reviewExplanation"_s), "shown");
        QStringList checks;
        // Each check label is paired with an IconMark named after it plus "Mark"; the icon name is
        // prefixed to the label text, so one string captures both.
        for (const char* name : { "safetyFiles", "safetyDeletions", "safetyCheckedAgain" }) {
            auto* label = view.summary()->findChild<QLabel*>(QLatin1String(name));
            auto* mark = view.summary()->findChild<IconMark*>(QLatin1String(name) + u"Mark"_s);
            checks << mark->icon() + u' ' + label->text();
        }
        QTEST(checks, "checks");
        QCOMPARE(view.summary()->reviseBox()->placeholderText().contains(u"keep the filter, but as chips"_s),
            true);
        QCOMPARE(view.summary()->reviseButton()->text(), u"Revise edit"_s);
    }

    void narrowScreenHidesTheSummary()
    {
        m_workspace->review().setPendingEdit(roomsEdit());
        ReviewView view(*m_workspace);
        // A width of 999 hides the summary and the revise box; 1000 shows them, so the threshold
        // lies between the two.
        view.resize(999, 700);
        view.show();
        QVERIFY(!view.summary()->isVisible());
        QVERIFY(!view.summary()->reviseBox()->isVisible());
        view.resize(1000, 700);
        QVERIFY(view.summary()->isVisible());
        QVERIFY(view.summary()->reviseBox()->isVisible());
    }

    void newFileIsAllAdded()
    {
        PendingEdit edit = roomsEdit(u"A"_s);
        // An empty "before" makes the file new: its name gains " (new)" and every diff line is an
        // added line, numbered from 1.
        edit.changes[0] = change(kWidget, QString(), u"one\ntwo\nthree"_s);
        m_workspace->review().setPendingEdit(edit);
        ReviewView view(*m_workspace);

        QCOMPARE(text(view.fileList()->rows().at(0), u"fileName"_s), u"room_card.dart (new)"_s);
        QCOMPARE(text(view.fileList()->rows().at(0), u"fileFolder"_s), u"app/lib/features/rooms"_s);
        QTRY_COMPARE(counts(view, 0), u"+3 "_s + kMinus + u"0"_s);
        QCOMPARE(text(&view, u"reviewPath"_s), kWidget);
        const QList<DiffLine> rows = view.diffPane()->diffView()->lines();
        QStringList forms;
        for (const DiffLine& row : rows)
            forms << row.toString();
        QCOMPARE(forms, (QStringList { u"added:1:one"_s, u"added:2:two"_s, u"added:3:three"_s }));
    }

    // Whole files through their ticks and the pane's buttons, the selection through the rows and
    // "Next file", the busy label through the buttons: each shows at once.
    void ticksAndSelection()
    {
        // Row 1 starts partly taken, and rows 0 and 2 start whole.
        m_workspace->review().setPendingEdit(roomsEdit(u"APA"_s));
        ReviewView view(*m_workspace);
        view.resize(1200, 800);
        view.show();
        const QList<ReviewFileRow*> rows = view.fileList()->rows();
        const auto accepted = [this](int i) {
            const FileChange& file = m_workspace->review().pendingEdit()->changes.at(i);
            return u"%1%2"_s.arg(file.accepted ? u"ticked"_s : u"unticked"_s)
                .arg(file.leftOut.isEmpty() ? QString() : u", some left out"_s);
        };

        // Clicking a partial box takes the whole file: accepted, with leftOut cleared.
        rows[1]->tickBox()->click(); // partly taken: becomes whole
        QCOMPARE(accepted(1), u"ticked"_s);
        QTRY_COMPARE(acceptLabel(view), u"Accept all & reload"_s);
        QCOMPARE(rows[1]->tickBox()->checkState(), Qt::Checked);
        rows[0]->tickBox()->click();
        QCOMPARE(accepted(0), u"unticked"_s);
        QTRY_COMPARE(acceptLabel(view), u"Accept 2 & reload"_s);

        QPushButton* toggle = view.diffPane()->toggleButton();
        QCOMPARE(text(&view, u"reviewPosition"_s), u"File 1 of 3"_s);
        // File 0 was just unticked, so the pane's toggle offers to include it.
        QCOMPARE(toggle->text(), u"Include this file"_s);
        toggle->click();
        QTRY_COMPARE(toggle->text(), u"Leave this file out"_s);
        QCOMPARE(accepted(0), u"ticked"_s);

        QTest::mouseClick(rows[2], Qt::LeftButton);
        QCOMPARE(view.selected(), 2);
        QVERIFY(rows[2]->isSelected() && !rows[0]->isSelected());
        QCOMPARE(text(&view, u"reviewPath"_s), kRoute);
        // Row 2 is the last file, so "Next file" is disabled.
        QVERIFY(!view.diffPane()->nextButton()->isEnabled());
        view.select(0);
        view.diffPane()->nextButton()->click();
        QCOMPARE(text(&view, u"reviewPosition"_s), u"File 2 of 3"_s);

        m_workspace->setBusy(u"Checking for errors"_s);
        QTRY_VERIFY(!view.header()->acceptButton()->isEnabled());
        QVERIFY(!view.header()->discardButton()->isEnabled());
        m_workspace->setBusy(QString());
        QTRY_VERIFY(view.header()->acceptButton()->isEnabled());

        view.header()->discardButton()->click();
        // Discard clears the pending edit at once, with no waiting.
        QVERIFY(!m_workspace->review().pendingEdit());
    }

    // Leaving out changes one by one, down to none and back; accepting writes the file with only
    // the changes taken.
    void leavingOutChanges()
    {
        // The file's "before" text is also written to disk, so accepting applies the remaining
        // change on top of it.
        m_workspace->review().setPendingEdit(roomsEdit(u"A"_s));
        QVERIFY(Test::writeText(QDir(m_dir->path()).filePath(kPage), kBefore));
        ReviewView view(*m_workspace);
        view.resize(1200, 800);
        view.show();
        DiffView* diff = view.diffPane()->diffView();
        QTRY_COMPARE(diff->hunkCount(), 2);
        const auto file = [this] { return m_workspace->review().pendingEdit()->changes.at(0); };

        clickHunk(diff, 1);
        // Clicking hunk 1's control leaves it out: leftOut becomes {1}, the tick becomes partial,
        // and the label counts one file.
        QCOMPARE(file().leftOut, QSet<int> { 1 });
        QCOMPARE(file().tick(), ChangeTick::partial);
        QTRY_COMPARE(view.fileList()->rows().at(0)->tickBox()->checkState(), Qt::PartiallyChecked);
        QVERIFY(diff->isHunkIncluded(0) && !diff->isHunkIncluded(1));
        QCOMPARE(acceptLabel(view), u"Accept 1 & reload"_s);

        clickHunk(diff, 0); // the last change taken: the file is left out
        // With both hunks left out, the tick drops to none; with no deletions, accept is disabled,
        // as in the acceptButton rows.
        QCOMPARE(file().tick(), ChangeTick::none);
        QTRY_VERIFY(!view.header()->acceptButton()->isEnabled());
        QVERIFY(!diff->isHunkIncluded(0) && !diff->isHunkIncluded(1));

        clickHunk(diff, 1); // from an unticked file, only this change
        // Including hunk 1 in an unticked file marks the other hunk, 0, as left out.
        QCOMPARE(file().leftOut, QSet<int> { 0 });
        QCOMPARE(file().tick(), ChangeTick::partial);
        QTRY_VERIFY(view.header()->acceptButton()->isEnabled());

        QList<QString> toasts;
        QObject scope;
        // The scope object is the connection's context, so the connection ends with this slot and
        // the lambda never runs with dangling references to its locals.
        connect(&Toasts::instance(), &Toasts::posted, &scope,
            [&](Toasts::Kind kind, const QString& title, const QString& d) {
                toasts << Test::describeToast(kind, title, d);
            });
        view.header()->acceptButton()->click();
        QTRY_VERIFY(!m_workspace->review().pendingEdit());
        QTRY_VERIFY(!m_workspace->isBusy());
        // Only hunk 1, e to E, was taken, so b stays lower case on disk.
        QCOMPARE(Test::readText(QDir(m_dir->path()).filePath(kPage)), u"a\nb\nc\nd\nE"_s);
        QCOMPARE(toasts, QList<QString> { u"success: Applied 1 file"_s });
    }

    // The screen is there before any diff: counts wait, the totals count what is known, and the
    // pane says it compares. Then every file is compared once, however often the screen redraws.
    void showsTheReviewWhileFilesAreCompared()
    {
        // While the hold is kept, comparisons do not finish, so the counts show "…"; release()
        // lets them complete.
        Test::PoolHold hold;
        PendingEdit edit = roomsEdit(u"AA"_s);
        // The second file only gains a sixth line, "f", so it diffs as +1 −0.
        edit.changes[1].after = u"a\nb\nc\nd\ne\nf"_s;
        m_workspace->review().setPendingEdit(edit);
        ReviewView view(*m_workspace);
        view.resize(1200, 800);
        view.show();

        QCOMPARE(text(&view, u"reviewTitle"_s), u"Review AI edit"_s);
        QCOMPARE(counts(view, 0), u"…"_s);
        QCOMPARE(counts(view, 1), u"…"_s);
        // The totals sum only finished comparisons, which is none yet.
        QCOMPARE(text(&view, u"reviewAdded"_s), u"+0"_s);
        QVERIFY(view.diffPane()->isComparing());
        QVERIFY(view.diffPane()->findChild<QWidget*>(u"reviewComparing"_s)->isVisible());
        // Accept stays enabled while files are still being compared.
        QVERIFY(view.header()->acceptButton()->isEnabled());

        hold.release();
        QTRY_VERIFY(!view.diffPane()->isComparing());
        QTRY_COMPARE(counts(view, 1), u"+1 "_s + kMinus + u"0"_s);
        QCOMPARE(counts(view, 0), u"+2 "_s + kMinus + u"2"_s);
        // The totals are +2 +1 added and −2 −0 removed.
        QCOMPARE(text(&view, u"reviewAdded"_s), u"+3"_s);
        QCOMPARE(text(&view, u"reviewRemoved"_s), kMinus + u"2"_s);

        view.fileList()->rows().at(0)->tickBox()->click();
        view.select(1);
        QTRY_COMPARE(acceptLabel(view), u"Accept 1 & reload"_s);
        // Ticking and selecting redraw the screen, but the count stays at one comparison per file.
        QCOMPARE(view.diffs()->comparisonsStarted(), 2);
    }

    void replacedEditDropsTheOldResults()
    {
        Test::PoolHold hold;
        PendingEdit first = roomsEdit(u"A"_s);
        // The first edit's file has a longer "after", so its result would differ from the
        // replacing edit's +2 −2.
        first.changes[0].after = u"a\nb\nc\nd\ne\nf\ng"_s;
        m_workspace->review().setPendingEdit(first);
        ReviewView view(*m_workspace);
        QSignalSpy ready(view.diffs(), &ReviewDiffs::ready);
        // The comparison starts when the view is built, before any event loop runs.
        QCOMPARE(view.diffs()->comparisonsStarted(), 1);

        m_workspace->review().setPendingEdit(roomsEdit(u"A"_s));
        QTRY_COMPARE(view.diffs()->comparisonsStarted(), 2);
        hold.release();
        QTRY_COMPARE(counts(view, 0), u"+2 "_s + kMinus + u"2"_s);
        // Only the replacing edit's result arrives; the first edit's is dropped, so ready fires
        // once.
        QCOMPARE(ready.count(), 1);
        QCOMPARE(view.diffs()->diff(kPage)->summary, (DiffSummary { 2, 2 }));
    }

    void fileChangedOnDiskIsComparedAgain()
    {
        m_workspace->review().setPendingEdit(roomsEdit(u"AA"_s));
        ReviewView view(*m_workspace);
        QTRY_COMPARE(counts(view, 1), u"+2 "_s + kMinus + u"2"_s);
        QVERIFY(!view.fileList()->rows().at(1)->findChild<QLabel*>(u"fileStale"_s)->isVisibleTo(&view));

        // The widget's new base already has B, so against kAfter only e to E differs (+1 −1). A
        // third comparison starts, the row shows the stale label, and the file is unticked.
        m_workspace->review().setChangeBases({ { kWidget, u"a\nB\nc\nd\ne"_s } });
        QTRY_COMPARE(counts(view, 1), u"+1 "_s + kMinus + u"1"_s);
        QCOMPARE(view.diffs()->comparisonsStarted(), 3);
        QLabel* stale = view.fileList()->rows().at(1)->findChild<QLabel*>(u"fileStale"_s);
        QVERIFY(stale->isVisibleTo(&view));
        QCOMPARE(stale->text(), u"Changed after the AI read it"_s);
        QCOMPARE(view.fileList()->rows().at(1)->tickBox()->checkState(), Qt::Unchecked);
    }

    // A new edit starts at its first file with an empty box; a redraw of the same edit keeps both.
    void aNewEditStartsAfresh()
    {
        m_workspace->review().setPendingEdit(roomsEdit());
        ReviewView view(*m_workspace);
        view.resize(1200, 800);
        view.select(2);
        view.summary()->reviseBox()->setPlainText(u"Use chips"_s);
        // Unticking through the review state updates the label, while the selection and the box
        // text survive the redraw.
        m_workspace->review().setChangeAccepted(kPage, false);
        QTRY_COMPARE(acceptLabel(view), u"Accept 2 & reload"_s);
        QCOMPARE(view.selected(), 2);
        QCOMPARE(view.summary()->reviseBox()->toPlainText(), u"Use chips"_s);

        // Setting an edit again, even with equal contents, counts as new: selection returns to 0
        // and the box empties.
        m_workspace->review().setPendingEdit(roomsEdit());
        QTRY_COMPARE(view.selected(), 0);
        QCOMPARE(view.summary()->reviseBox()->toPlainText(), QString());
    }

    // "Revise edit" asks the AI again with the old instruction and the user's words.
    void reviseAsksAgain()
    {
        Test::ScriptedHttpServer service;
        // The scripted service answers with an error; the test checks only what was sent.
        service.enqueue(Test::ScriptedAnswer::reply(422, R"({"error":{"message":"No."}})"));
        AiClient::Options options;
        options.baseUrl = service.baseUrl();
        options.token = []() -> QCoro::Task<QString> { co_return u"token"_s; };
        m_workspace->setAiOptions(options);
        m_workspace->review().setPendingEdit(roomsEdit());
        ReviewView view(*m_workspace);
        view.resize(1200, 800);
        view.summary()->reviseBox()->setPlainText(u"Use chips"_s);

        view.summary()->reviseButton()->click();
        // The pending edit is cleared as soon as the button is clicked, before the request
        // finishes.
        QVERIFY(!m_workspace->review().pendingEdit());
        QTRY_COMPARE(service.requests().size(), 1);
        QTRY_VERIFY(!m_workspace->isBusy());
        // The request body carries the rejection sentence followed by the text typed into the
        // revise box.
        QVERIFY(QString::fromUtf8(service.requests().at(0).body)
                    .contains(u"A first attempt was rejected. Do it this way instead: Use chips"_s));
    }

private:
    // These members live in unique_ptrs so init and cleanup can rebuild them for each test
    // function. At the end, they are destroyed in reverse order: workspace, directory, then
    // stores.
    std::unique_ptr<Test::IsolatedStores> m_stores;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<WorkspaceController> m_workspace;
};

// QTEST_MAIN creates a QApplication, which these widget tests need.
QTEST_MAIN(ReviewViewTest)
#include "tst_review_view.moc"
