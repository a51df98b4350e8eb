// Renders the workspace's pictures with the screens tool (offscreen, dark only) and looks for
// every text those screens are meant to show. A text that no picture shows means a state of a
// screen that was never drawn, or a text that drifted from what it should say.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

/// The pictures of the workspace's screens.
const QStringList kFixtures { u"workspace*"_s, u"plan-*"_s, u"sidebar-*"_s, u"assistant-*"_s,
    u"app-change-*"_s, u"dialog-list-features-*"_s, u"dialog-page-*"_s, u"dialog-add-page"_s,
    u"dialog-sign-in-details"_s, u"dialog-shared-file"_s, u"check-*"_s, u"menu-view-workspace"_s,
    u"schema-*"_s, u"dialog-seed*"_s, u"er-diagram-*"_s };

/// What the screens say. A text ending in "…" is a beginning: the rest follows on screen.
const QStringList kTexts {
    // Frame and top bar
    u"Project"_s,
    u"Home"_s,
    u"App settings"_s,
    u"Open the project folder"_s,
    u"Build · …"_s,
    u"Show the assistant"_s,
    // Sidebar
    u"Explorer"_s,
    u"Add a page"_s,
    u"Hide the pages pane"_s,
    u"Authentication"_s,
    u"Pages"_s,
    u"No pages yet. They come from the Plan stage."_s,
    u"Shared UI · read-only"_s,
    u"Shared API · read-only"_s,
    u"review"_s,
    u"planned"_s,
    u"Write with AI"_s,
    u"Rewrite with AI"_s,
    u"Edit details"_s,
    u"Authentication options"_s,
    u"Sign-in layout"_s,
    u"Reset to the default"_s,
    u"Delete page"_s,
    u"AI edit waiting for review"_s,
    u"Writing failed"_s,
    u"Planned, no code yet"_s,
    u"Has errors"_s,
    u"Has warnings"_s,
    u"Written"_s,
    // Plan view
    u"App Plan & Design"_s,
    u"… pages from …"_s,
    u"The AI plans the pages from your tables and description."_s,
    u"App theme"_s,
    u"App layout"_s,
    u"Add page"_s,
    u"Re-plan with AI"_s,
    u"Plan the pages"_s,
    u"Write …"_s,
    u"Building the app"_s,
    u"The base app is not created yet"_s,
    u"Apply a schema first. The base app is created as soon as there are tables."_s,
    u"Go to Data"_s,
    u"The base app (npm install…"_s,
    u"Build the app"_s,
    u"No pages planned yet"_s,
    u"The AI proposes pages with routes, tables and endpoints. You can rename, reorder or remove them before any code is written."_s,
    u"hidden"_s,
    u"Page actions"_s,
    u"… table…"_s,
    u"… endpoint…"_s,
    u"List features: …"_s,
    u"Comes on screen: …"_s,
    u"List features"_s,
    u"Page transition"_s,
    u"Move earlier"_s,
    u"Move later"_s,
    u"Authentication actions"_s,
    u"/login"_s,
    u"Sign in with …"_s,
    u"Forgot password"_s,
    u"One-time codes"_s,
    u"Change password"_s,
    // Page dialogs
    u"Title"_s,
    u"What should the page do?"_s,
    u"e.g. A calendar of this week's bookings, colour-coded by room, with a button to add one."_s,
    u"Show in the navigation menu"_s,
    u"Cancel"_s,
    u"Write page"_s,
    u"Page type"_s,
    u"Pages of one type are built the same way."_s,
    u"Who can open it"_s,
    u"None selected: every signed-in user. The API and the menu both enforce it."_s,
    u"Page details"_s,
    u"Route"_s,
    u"/orders/:id"_s,
    u"Purpose (what the AI builds from)"_s,
    u"Requires sign-in"_s,
    u"Save"_s,
    u"Describe the flow and the look…"_s,
    u"How authentication works"_s,
    u"e.g. Customers sign up with name, email and phone. A split screen with the logo on a brand-colour panel."_s,
    u"Save and rewrite"_s,
    u"… · read-only. Shared wiring is written from templates; pages build on it but never change it."_s,
    // List features
    u"List features · …"_s,
    u"The AI changes the page's code to match, and the change comes back as a diff to review. The page keeps these features once you apply it."_s,
    u"Saved with the page's plan and built when the page is written."_s,
    u"Paging"_s,
    u"Features"_s,
    u"Apply to the code"_s,
    // Assistant
    u"Assistant · …"_s,
    u"Database assistant"_s,
    u"Hide the assistant"_s,
    u"Proposes SQL. Nothing runs until you apply it."_s,
    u"I design the tables from the app description. Add anything it leaves out, or just press Design."_s,
    u"This page has no code yet. Write it first, then ask for changes here."_s,
    u"Ask for a change to the database. The SQL comes back for you to review."_s,
    u"Ask for a change to this page, or press Suggest features for ideas across its API and UI. Every change comes back as a diff to review."_s,
    u"New feature"_s,
    u"Modernize"_s,
    u"API"_s,
    u"UI"_s,
    u"API + UI"_s,
    u"Dismiss"_s,
    u"Build it"_s,
    u"More ideas"_s,
    u"Clear"_s,
    u"Looking for ideas for …"_s,
    u"Reading the API route…"_s,
    u"Suggest features"_s,
    u"Suggest more features"_s,
    u"Anything to add to the description? (optional)"_s,
    u"Ask for a schema change"_s,
    u"Ask for a change to this page"_s,
    u"Write the page first"_s,
    u"Ctrl + Enter to send"_s,
    u"Design"_s,
    u"Send"_s,
    u"Change"_s,
    u"No extra features"_s,
    // App-change prompt
    u"Change the app with AI"_s,
    u"Add pages, change several pages at once, or change how sign-in works. You see what would change and pick what runs before anything is written."_s,
    u"e.g. Let people create their own account; new accounts get the staff role.  (Ctrl + Enter)"_s,
    u"Ask AI"_s,
    u"Proposed change"_s,
    u"Change the database"_s,
    u"New page: …"_s,
    u"…only …"_s,
    u"Change …"_s,
    u"Waiting for the SQL to be applied on Data."_s,
    u"Discard"_s,
    u"Start with the database"_s,
    u"Continue"_s,
    u"Carry out"_s,
    // Check groups
    u"Open page"_s,
    u"Fix with AI"_s,
    u"Shared files"_s,
    u"Written from templates. The AI only edits page files, so these have no Fix."_s,
    // Check view
    u"Check"_s,
    u"flutter analyze on the app, and every API route loaded in Node. It runs by itself after every accepted "
    u"AI "
    u"edit and every save."_s,
    u"Checked at …:…"_s,
    u"Check again"_s,
    u"Checking…"_s,
    u"Fix all with AI (2 files)"_s,
    u"Create the base app first. The check needs the app and the API on disk."_s,
    u"Not checked yet. The app is checked after every accepted AI edit and every save."_s,
    u"Check now"_s,
    u"Flutter app"_s,
    u"flutter analyze"_s,
    u"API"_s,
    u"Every route loaded in Node"_s,
    u"2 errors, 2 warnings"_s,
    u"1 error"_s,
    u"2 warnings"_s,
    u"See the log below"_s,
    u"No problems"_s,
    u"No problems. flutter analyze is clean and every API route loads."_s,
    u"The check failed, but not on a line Velmora could place"_s,
    u"Checking your app"_s,
    u"Running flutter analyze on the app…"_s,
    u"Routes loaded in Node"_s,
    u"Starting…"_s,
    // Schema view, SQL editor and sample data
    u"Connection"_s,
    u"Sign-in: …"_s,
    u"Sample data"_s,
    u"Sync database"_s,
    u"Describe the tables you need, e.g. customers, deals and notes  (Ctrl + Enter)"_s,
    u"Change the database with AI, e.g. Add a phone column to customers  (Ctrl + Enter)"_s,
    u"Ask AI"_s,
    u"The database changed. Update … pages to match?"_s,
    u"Used by: …"_s,
    u"The API models are already regenerated; the pages keep their old code until they are updated."_s,
    u"Not now"_s,
    u"Update the pages"_s,
    u"Proposed change: … statements"_s,
    u"Nothing reaches the database until you apply it. You can edit the SQL first. DROP TABLE statements "
    "from the AI are removed."_s,
    u"Discard"_s,
    u"View SQL"_s,
    u"Apply to database"_s,
    u"No sign-in table found"_s,
    u"Every page of the app is behind sign-in. Pick the table your users sign in with, or let the "
    "assistant add one."_s,
    u"Add one with AI"_s,
    u"Choose a table"_s,
    u"Ready to build from … tables"_s,
    u"Users sign in with ….…. Velmora creates the base app and plans the pages, then writes them all."_s,
    u"Build the app"_s,
    u"Applied … statement(s), then this failed:…"_s,
    u"No tables yet"_s,
    u"The assistant designs the tables from your app description. You review the SQL, then apply it. "
    "Already have tables? Read them from the database."_s,
    u"Read existing tables"_s,
    u"Design the database"_s,
    u"Write and run your own SQL on …"_s,
    u"Start from an example:"_s,
    u"New table"_s,
    u"New column"_s,
    u"Rename column"_s,
    u"Index"_s,
    u"Runs on your development database only. Not sure how to write it? Describe the change in the AI box "
    "above."_s,
    u"Fit"_s,
    u"Add sample data"_s,
    u"The AI writes believable rows for the tables you tick, and they are added in one go: all of them or "
    "none. Existing rows are kept. A table that needs rows in another table (a required link) ticks that "
    "one too while it is empty.…"_s,
    u"… of … tables"_s,
    u"Select all"_s,
    u"Clear"_s,
    u"counting rows…"_s,
    u"… · sign-in accounts"_s,
    u"Fill all tables"_s,
};

/// Whether a shown text matches: whole, or by its pieces in order when the wanted text has "…".
bool matches(const QString& shown, const QString& wanted)
{
    // A wanted text without "…" must equal one shown line exactly, so "Cancel" does not match
    // "Cancel all".
    if (!wanted.contains(u'…'))
        return shown == wanted;
    // Where in the shown line the next piece may start to be found, so the pieces must appear left
    // to right without overlapping.
    qsizetype at = 0;
    // Each "…" becomes a split point, so "Checked at …:…" gives the pieces "Checked at ", ":" and
    // "". A leading or trailing "…" yields an empty piece at that end.
    const QStringList pieces = wanted.split(u'…');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        // Empty pieces come from "…" at an end or from two "…" in a row and stand for any text, so
        // they constrain nothing. A wanted text that starts with "…", like "… table…", is
        // therefore not tied to the start of the line.
        if (piece.isEmpty())
            continue;
        // The search starts after the previous piece, so a repeated piece has to occur again later
        // in the line. "Checked at 10:42" finds "Checked at " at 0, moves to 11, then finds ":" at
        // 13.
        const qsizetype found = shown.indexOf(piece, at);
        // Only a non-empty first piece is pinned to the start of the line: "Build · …" matches
        // "Build · 3 pages" but not "Rebuild · 3 pages". The last piece is not pinned to the end,
        // so text may follow it.
        if (found < 0 || (i == 0 && found != 0))
            return false;
        at = found + piece.size();
    }
    // Reached once every non-empty piece was found in order. A wanted text made only of "…" would
    // match any line.
    return true;
}

} // namespace

// setup runs the screens tool once and reads every text it wrote, and then one data-driven case
// per entry of kTexts searches all of those texts.
class WorkspaceScreenTextsTest : public QObject {
    Q_OBJECT

private:
    // Holds the tool's output for the whole run. The directory is removed when the test object is
    // destroyed.
    QTemporaryDir m_out;
    // The key is the output file name with ".txt" removed. The value holds one entry per line of
    // that file.
    QHash<QString, QStringList> m_shown; // picture → its texts

private Q_SLOTS:
    // Runs once before any case, so every row of isShown searches the same rendering rather than
    // starting the tool again.
    void initTestCase()
    {
        // The tool's output goes into this directory, so the run cannot go on without it.
        QVERIFY(m_out.isValid());
        QProcess screens;
        // Starts from the caller's environment so that paths and other settings still reach the
        // tool, and adds only the two values below.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the tool draw without a display.
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"VELMORA_REDUCED_MOTION"_s, u"1"_s);
        screens.setProcessEnvironment(environment);
        // The tool's error output goes straight to the test log, so its messages are seen when the
        // run fails. Standard output is not read.
        screens.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The tool path is fixed when the test is built. The fixture patterns are joined with
        // commas into one --only argument, e.g. "workspace*,plan-*,…".
        screens.start(QStringLiteral(VELMORA_SCREENS_TOOL),
            { m_out.path(), u"--texts"_s, u"--dark-only"_s, u"--only"_s, kFixtures.join(u',') });
        QVERIFY(screens.waitForStarted());
        // A timeout of -1 means no time limit, so a slow rendering run is waited out instead of
        // being cut short.
        QVERIFY(screens.waitForFinished(-1));
        // A non-zero exit stops the setup, so the cases never search output from a run that failed
        // part way.
        QCOMPARE(screens.exitCode(), 0);
        const QDir out(m_out.path());
        // Only .txt files are read, so the pictures written beside them are ignored.
        for (const QString& name : out.entryList({ u"*.txt"_s })) {
            QFile file(out.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The file is decoded as UTF-8 so that "·" and "…" on screen compare equal to the
            // literals in kTexts. chopped(4) removes ".txt".
            m_shown.insert(name.chopped(4), QString::fromUtf8(file.readAll()).split(u'\n'));
        }
        // This is a lower bound on the number of text files. A run that exits cleanly but writes
        // few pictures fails here instead of showing up as many missing texts.
        QVERIFY(m_shown.size() > 30);
    }

    // Each entry of kTexts becomes its own row, so a missing text is reported by name and the
    // other rows still run.
    void isShown_data()
    {
        QTest::addColumn<QString>("text");
        // The row name is cut to 60 characters to keep long sentences readable in the log. The
        // column still carries the whole text, and that is what gets matched.
        for (const QString& text : kTexts)
            QTest::newRow(qPrintable(text.left(60))) << text;
    }
    // A text passes if any line of any picture matches it. Which picture shows it does not matter,
    // so the order of the hash does not matter either.
    void isShown()
    {
        QFETCH(QString, text);
        for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it) {
            for (const QString& shown : it.value()) {
                // Returning on the first match ends the row as passed, and the rest of the search
                // is skipped.
                if (matches(shown, text))
                    return;
            }
        }
        // The failure quotes the full wanted text, including its "…", so it can be found in
        // kTexts.
        QFAIL(qPrintable(u"No picture shows \""_s + text + u"\""_s));
    }
};

// The test itself needs no GUI of its own, because the drawing happens in the separate tool
// process started in initTestCase.
QTEST_GUILESS_MAIN(WorkspaceScreenTextsTest)
#include "tst_workspace_screen_texts.moc"
