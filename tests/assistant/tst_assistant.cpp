// The assistant beside a page and on the Data stage, wired to a real workspace that asks the
// local service: what the panel says and offers in each state, what sending does (and what the
// service received), the idea cards and their buttons, the ideas loader's phases, and the dock
// that holds the panel.

#include "core/registry.h"
#include "manual_delay.h"
#include "pages/workspace/assistant_dock.h"
#include "pages/workspace/assistant_panel.h"
#include "pages/workspace/assistant_parts.h"
#include "themes/studio_motion.h"
#include "widgets/layouting.h"
#include "workspace_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace Velmora;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Entry file of the tasks page. openProject writes it and editAnswer rewrites it.
const QString kEntry = u"app/lib/features/tasks/tasks_page.dart"_s;

// Hint texts the panel is expected to show: for the Data stage without tables, for a page that has
// not been written, for the Data stage with tables, and for a written page.
const QString kDesignHint
    = u"I design the tables from the app description. Add anything it leaves out, or just press Design."_s;
const QString kUnwrittenHint = u"This page has no code yet. Write it first, then ask for changes here."_s;
const QString kSchemaHint = u"Ask for a change to the database. The SQL comes back for you to review."_s;
const QString kPageHint
    = u"Ask for a change to this page, or press Suggest features for ideas across its API "
      u"and UI. Every change comes back as a diff to review."_s;

// Builds one idea whose detail and instruction derive from its title. "Export" gives the
// instruction "Add Export", which the build button shows as its tooltip and sends as the edit
// instruction.
PageSuggestion idea(quint64 serial, const QString& title, const QString& kind, const QString& area)
{
    PageSuggestion suggestion;
    suggestion.serial = serial;
    suggestion.title = title;
    suggestion.kind = kind;
    suggestion.area = area;
    suggestion.detail = title + u" in more words."_s;
    suggestion.instruction = u"Add "_s + title;
    return suggestion;
}

// Scripted ideas answer in which each title becomes a suggestion with the instruction "Add
// <title>".
Json ideasAnswer(std::initializer_list<const char*> titles)
{
    Json list = Json::array();
    for (const char* title : titles)
        list.push_back(Json { { "title", title }, { "instruction", std::string("Add ") + title } });
    return Json { { "data", { { "summary", "" }, { "suggestions", list } } } };
}

/// A page-edit answer that names the page the service was asked about.
Json editAnswer()
{
    // The test that uses this answer expects the pending edit to read "Changed Tasks." for the
    // tasks page.
    return Json { { "data",
        { { "summary", "Changed {{PAGE_TITLE}}." },
            { "files",
                Json::array({ Json {
                    { "path", kEntry.toStdString() }, { "content", "class TasksPage { /* v2 */ }\n" } } }) },
            { "deletedFiles", Json::array() } } } };
}

void pressCtrlEnter(QWidget* input)
{
    QTest::keyClick(input, Qt::Key_Return, Qt::ControlModifier);
}

} // namespace

// Unlike the other test classes here, this one derives from QObject directly. It starts the
// service once and builds its own stores, temporary folder and project for each test.
class AssistantTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_service = std::make_unique<Test::LocalService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
        // All requests from this class run under the one token issued here.
        m_token = m_service->issueToken(u"octo"_s);
        QVERIFY(!m_token.isEmpty());
        // Reduced motion starts off. dockWidthFollowsTheOpenFlag turns it on for one row, and
        // cleanup turns it off again.
        StudioMotion::setOverride(false);
    }
    void init()
    {
        // Fresh isolated stores and a fresh temporary folder for every test. The queue script is
        // reset to an empty object each time.
        m_stores = std::make_unique<Test::IsolatedStores>();
        m_dir = std::make_unique<QTemporaryDir>();
        m_service->writeScript(u"queue.json"_s, Json::object());
    }
    void cleanup()
    {
        // The fixture goes first, before the registry is cleared and the stores dropped. The ideas
        // loader's phase delay is restored after the tests that replace it.
        m_fixture.reset();
        Registry::clear();
        m_stores.reset();
        IdeasLoader::setPhaseDelay({});
        StudioMotion::setOverride(false);
    }

    // An empty page id means the Data stage.
    void saysWhatCanBeAsked_data()
    {
        QTest::addColumn<QString>("pageId"); // empty: the Data stage
        QTest::addColumn<int>("tables");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<bool>("design"); // "Design" in place of the send icon
        QTest::addColumn<bool>("sendable");

        const QString send = u"Ctrl + Enter to send"_s;
        // On the Data stage without tables, the Design button takes the send icon's place, and the
        // input stays enabled for optional words.
        QTest::newRow("data without tables")
            << QString() << 0 << false << kDesignHint << u"Anything to add to the description? (optional)"_s
            << send << true << true;
        QTest::newRow("data with tables") << QString() << 1 << false << kSchemaHint
                                          << u"Ask for a schema change"_s << send << false << true;
        // An unwritten page disables the input and says so in its placeholder.
        QTest::newRow("page not written")
            << u"tasks"_s << 1 << false << kUnwrittenHint << u"Ask for a change to this page"_s
            << u"Write the page first"_s << false << false;
        QTest::newRow("written page") << u"tasks"_s << 1 << true << kPageHint
                                      << u"Ask for a change to this page"_s << send << false << true;
    }
    void saysWhatCanBeAsked()
    {
        QFETCH(QString, pageId);
        QFETCH(int, tables);
        QFETCH(bool, written);
        QFETCH(QString, hint);
        QFETCH(QString, label);
        QFETCH(QString, placeholder);
        QFETCH(bool, design);
        QFETCH(bool, sendable);

        openProject(written, tables);
        WorkspaceController& workspace = m_fixture->workspace;
        QWidget host;
        // The panel is parented to host, which deletes it at the end of the test. A nullopt page
        // id opens the Data stage.
        auto* shown = new AssistantPanel(
            workspace, {}, pageId.isEmpty() ? std::nullopt : std::optional(pageId), &host);
        AssistantPanel& panel = *shown;
        host.show();

        QCOMPARE(
            panel.titleLabel()->text(), pageId.isEmpty() ? u"Database assistant"_s : u"Assistant · Tasks"_s);
        // The note label exists only on the Data stage.
        QCOMPARE(panel.findChild<QLabel*>(u"assistantNote"_s) != nullptr, pageId.isEmpty());
        QVERIFY(panel.hintLabel()->isVisible());
        QCOMPARE(panel.hintLabel()->text(), hint);
        QCOMPARE(panel.inputLabel()->text(), label);
        QCOMPARE(panel.input()->placeholderText(), placeholder);
        QCOMPARE(panel.designButton()->isVisible(), design);
        QCOMPARE(panel.sendButton()->isVisible(), !design);
        QCOMPARE(panel.input()->isEnabled(), sendable);
        // Suggest features is offered only on a written page.
        QCOMPARE(panel.suggestButton()->isVisible(), written && !pageId.isEmpty());

        // Something running stops sending; a message of the conversation replaces the hint.
        workspace.setBusy(u"Reading the schema"_s);
        QTRY_VERIFY(panel.runningRow()->isVisible());
        QVERIFY(!panel.input()->isEnabled());
        QCOMPARE(panel.runningLabel()->text(), u"Reading the schema"_s);
        workspace.setBusy(QString());
        // Only messages on the panel's own conversation produce bubbles. The one on the app
        // conversation is ignored, which leaves a single bubble.
        workspace._say(panel.conversation(), u"Hello"_s, true);
        workspace._say(ConversationId::app(), u"Elsewhere"_s, true);
        QTRY_VERIFY(!panel.hintLabel()->isVisible());
        QCOMPARE(panel.bubbles().size(), 1);
        QVERIFY(!panel.runningRow()->isVisible());
    }

    // Text is trimmed before sending. Design with blank text sends a default message, while a
    // blank schema change or page edit sends nothing.
    void sendsByTheRules_data()
    {
        QTest::addColumn<QString>("pageId"); // empty: the Data stage
        QTest::addColumn<int>("tables");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("byKeys"); // Ctrl+Enter rather than the button
        QTest::addColumn<QString>("route"); // what the service should get; empty: nothing
        QTest::addColumn<QString>("said"); // the user's message in the conversation

        // Two spaces with no tables still design the database, and the conversation shows "Design
        // the database for this app."
        QTest::newRow("design with nothing to add")
            << QString() << 0 << u"  "_s << false << u"schema"_s << u"Design the database for this app."_s;
        QTest::newRow("design with words, by keys")
            << QString() << 0 << u" Guests have a phone number. "_s << true << u"schema"_s
            << u"Guests have a phone number."_s;
        QTest::newRow("schema change")
            << QString() << 1 << u"Add a due date"_s << false << u"schema"_s << u"Add a due date"_s;
        QTest::newRow("blank schema change") << QString() << 1 << u" \n "_s << true << QString() << QString();
        QTest::newRow("page edit by keys") << u"tasks"_s << 1 << u"\nSort by due date\n"_s << true
                                           << u"page-edit"_s << u"Sort by due date"_s;
        QTest::newRow("blank page edit") << u"tasks"_s << 1 << u"   "_s << false << QString() << QString();
    }
    void sendsByTheRules()
    {
        QFETCH(QString, pageId);
        QFETCH(int, tables);
        QFETCH(QString, text);
        QFETCH(bool, byKeys);
        QFETCH(QString, route);
        QFETCH(QString, said);

        openProject(true, tables);
        // The edit answer is scripted for every row; only the page-edit rows reach it.
        m_service->writeScript(u"page-edit/tasks.json"_s, editAnswer());
        WorkspaceController& workspace = m_fixture->workspace;
        QWidget host;
        auto* shown = new AssistantPanel(
            workspace, {}, pageId.isEmpty() ? std::nullopt : std::optional(pageId), &host);
        AssistantPanel& panel = *shown;
        host.show();
        // Counts successful requests on one AI route, so each route can be checked against its own
        // baseline.
        const auto requests = [this](const QString& path) {
            return m_service->log().count(u"POST /v1/ai/"_s + path + u" 200"_s);
        };
        const qsizetype schemaBefore = requests(u"schema"_s);
        const qsizetype editsBefore = requests(u"page-edit"_s);

        panel.input()->setPlainText(text);
        // Sends the way a user would: by keys, by the Design button when it is visible, or by the
        // send button.
        if (byKeys)
            pressCtrlEnter(panel.input());
        else if (panel.designButton()->isVisible())
            QTest::mouseClick(panel.designButton(), Qt::LeftButton);
        else
            QTest::mouseClick(panel.sendButton(), Qt::LeftButton);

        // A refused send leaves no busy text, no messages and no new request on either route.
        if (route.isEmpty()) {
            QCOMPARE(workspace.busy(), QString());
            QVERIFY(workspace.messages().isEmpty());
            QCOMPARE(requests(u"schema"_s), schemaBefore);
            QCOMPARE(requests(u"page-edit"_s), editsBefore);
            return;
        }
        QCOMPARE(panel.input()->toPlainText(), QString());
        // Exactly one more request reached the expected route.
        QTRY_COMPARE(requests(route), (route == u"schema"_s ? schemaBefore : editsBefore) + 1);
        QTRY_VERIFY(!workspace.isBusy());
        // The first message of the conversation is the user's trimmed text.
        QCOMPARE(workspace.messages().first().text, said);
        QVERIFY(workspace.messages().first().fromUser);
        if (route == u"schema"_s) {
            QVERIFY(!workspace.sqlDraft().isEmpty());
        } else {
            // The answer names the page the service was asked to change.
            QVERIFY(workspace.pendingEdit());
            QCOMPARE(workspace.pendingEdit()->explanation, u"Changed Tasks."_s);
            QCOMPARE(workspace.pendingEdit()->instruction, said);
        }
        // The newest message is in view.
        QTRY_COMPARE(panel.bubbles().size(), workspace.messages().size());
        // After the answer arrives, the scroll area sits at its bottom, so the newest bubble is in
        // view.
        QScrollBar* bar = panel.scrollArea()->verticalScrollBar();
        QTRY_COMPARE(bar->value(), bar->maximum());
    }

    void anUnwrittenPageSendsNothing()
    {
        openProject(false, 1);
        WorkspaceController& workspace = m_fixture->workspace;
        QWidget host;
        auto* shown = new AssistantPanel(workspace, {}, u"tasks"_s, &host);
        AssistantPanel& panel = *shown;
        host.show();
        panel.input()->setPlainText(u"Sort it"_s);
        // Calling send directly bypasses the disabled button; the panel still refuses to send for
        // an unwritten page.
        panel.send();
        QVERIFY(!workspace.isBusy());
        QVERIFY(workspace.messages().isEmpty());
        QVERIFY(!panel.sendButton()->isEnabled());
    }

    // The user's long text wraps in a bubble no wider than kMaxBubbleWidth, flush with the right
    // edge. The studio's text has no bubble and is wider than that maximum, and a short message
    // stays on one line.
    void bubblesSitByWhoWrote()
    {
        QWidget host;
        host.resize(340, 400);
        const QString words = u"Show the tasks of this week grouped by the person they are assigned to, "
                              u"newest first, with a filter by label"_s;
        auto* user = new MessageBubble(words, true);
        auto* studio = new MessageBubble(words, false);
        auto* shortOne = new MessageBubble(u"Sort it"_s, true);
        Layouting::Column { user, studio, shortOne, Layouting::Stretch {} }.attachTo(&host);
        host.show();
        // The test waits for the first layout pass before reading any geometry.
        QTRY_VERIFY(user->bubble()->width() > 0);

        // The user's words wrap inside a bubble at the right; the studio's span the panel.
        QVERIFY(user->bubble()->width() <= MessageBubble::kMaxBubbleWidth);
        // A right edge of width() - 1 means the bubble touches the right side of its row.
        QCOMPARE(user->bubble()->geometry().right(), user->width() - 1);
        QVERIFY(user->label()->height() > user->label()->fontMetrics().lineSpacing() * 2);
        QCOMPARE(studio->bubble(), nullptr);
        QVERIFY(studio->label()->width() > MessageBubble::kMaxBubbleWidth);
        // A one-line label is exactly one font height tall.
        QCOMPARE(shortOne->label()->height(), user->label()->fontMetrics().height());
        for (const MessageBubble* bubble : { user, studio })
            QVERIFY(bubble->label()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    }

    // The input shows at least one line and at most six: 0 lines gives 1, 3 gives 3, and 10 gives
    // 6.
    void inputGrowsToSixLines_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("shown");
        QTest::newRow("empty") << 0 << 1;
        QTest::newRow("three") << 3 << 3;
        QTest::newRow("ten") << 10 << 6;
    }
    void inputGrowsToSixLines()
    {
        QFETCH(int, lines);
        QFETCH(int, shown);
        QWidget host;
        auto* field = new AssistantInput(&host);
        AssistantInput& input = *field;
        // Only the width is set; the height is left for the input to work out.
        input.resize(300, input.height());
        host.show();
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << u"line"_s;
        // Joining with newlines gives exactly `lines` lines, and an empty list gives empty text.
        input.setPlainText(text.join(u'\n'));
        QCOMPARE(input.shownLines(), shown);
        // The input's height matches the height it reports for the shown line count.
        QCOMPARE(input.height(), input.heightForLines(shown));
    }

    // Tags translate kind and area: feature becomes "New feature", modernize becomes "Modernize",
    // ui becomes "UI", api becomes "API", and both becomes "API + UI".
    void suggestionCardsDismissAndBuild()
    {
        openProject(true, 1);
        m_service->writeScript(u"page-edit/tasks.json"_s, editAnswer());
        WorkspaceController& workspace = m_fixture->workspace;
        workspace.assistant().setSuggestions({ { u"tasks"_s,
            { idea(1, u"Filters"_s, u"feature"_s, u"ui"_s),
                idea(2, u"Keyset paging"_s, u"modernize"_s, u"api"_s),
                idea(3, u"Export"_s, u"feature"_s, u"both"_s) } } });
        QWidget host;
        auto* shown = new AssistantPanel(workspace, {}, u"tasks"_s, &host);
        AssistantPanel& panel = *shown;
        host.show();

        QList<SuggestionCard*> cards = panel.suggestionCards();
        QCOMPARE(cards.size(), 3);
        QCOMPARE(cards[0]->tagTexts(), (QStringList { u"New feature"_s, u"UI"_s }));
        QCOMPARE(cards[1]->tagTexts(), (QStringList { u"Modernize"_s, u"API"_s }));
        QCOMPARE(cards[2]->tagTexts(), (QStringList { u"New feature"_s, u"API + UI"_s }));
        QCOMPARE(cards[2]->buildButton()->toolTip(), u"Add Export"_s);
        // With ideas already present, the button asks for more.
        QCOMPARE(panel.suggestButton()->text(), u"Suggest more features"_s);

        QTest::mouseClick(cards[1]->dismissButton(), Qt::LeftButton);
        // Dismissing removes the idea from the workspace's suggestions for this page.
        QCOMPARE(workspace.suggestions().value(u"tasks"_s).size(), 2);
        QTRY_COMPARE(panel.suggestionCards().size(), 2);
        // The remaining cards are the same widgets as before, not rebuilt ones.
        QCOMPARE(panel.suggestionCards()[0], cards[0]); // the others keep their cards

        const qsizetype editsBefore = m_service->log().count(u"POST /v1/ai/page-edit 200"_s);
        // Build sends a page edit that uses the idea's instruction. Its card goes once the edit is
        // in, leaving Filters alone.
        QTest::mouseClick(cards[2]->buildButton(), Qt::LeftButton);
        QTRY_VERIFY(!workspace.isBusy());
        QCOMPARE(m_service->log().count(u"POST /v1/ai/page-edit 200"_s), editsBefore + 1);
        QVERIFY(workspace.pendingEdit());
        QCOMPARE(workspace.pendingEdit()->instruction, u"Add Export"_s);
        QTRY_COMPARE(panel.suggestionCards().size(), 1);
        QCOMPARE(panel.suggestionCards()[0]->title(), u"Filters"_s);
    }

    // On a written page with nothing running, everything is enabled. A running task disables
    // everything, and an unwritten page allows only clearing its ideas.
    void ideaButtonsFollowThePage_data()
    {
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("moreIdeas");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<bool>("cards");

        QTest::newRow("written, idle") << true << false << true << true << true;
        QTest::newRow("written, busy") << true << true << false << false << false;
        QTest::newRow("not written, idle") << false << false << false << true << false;
        QTest::newRow("not written, busy") << false << true << false << false << false;
    }
    void ideaButtonsFollowThePage()
    {
        QFETCH(bool, written);
        QFETCH(bool, busy);
        QFETCH(bool, moreIdeas);
        QFETCH(bool, clear);
        QFETCH(bool, cards);

        openProject(written, 1);
        WorkspaceController& workspace = m_fixture->workspace;
        // Ideas for a second page show that clearing touches only this panel's page.
        workspace.assistant().setSuggestions(
            { { u"tasks"_s, { idea(1, u"Filters"_s, u"feature"_s, u"ui"_s) } },
                { u"board"_s, { idea(2, u"Lanes"_s, u"feature"_s, u"ui"_s) } } });
        if (busy)
            workspace.setBusy(u"Planning"_s);
        QWidget host;
        auto* shown = new AssistantPanel(workspace, {}, u"tasks"_s, &host);
        AssistantPanel& panel = *shown;
        host.show();

        QCOMPARE(panel.moreIdeasButton()->isEnabled(), moreIdeas);
        QCOMPARE(panel.clearIdeasButton()->isEnabled(), clear);
        QCOMPARE(panel.suggestionCards()[0]->buildButton()->isEnabled(), cards);
        QCOMPARE(panel.suggestionCards()[0]->dismissButton()->isEnabled(), cards);

        // Rows whose clear button is disabled end here.
        if (!clear)
            return;
        // Clear takes this page's ideas only.
        QTest::mouseClick(panel.clearIdeasButton(), Qt::LeftButton);
        QVERIFY(!workspace.suggestions().contains(u"tasks"_s));
        QCOMPARE(workspace.suggestions().value(u"board"_s).size(), 1);
        QTRY_VERIFY(panel.suggestionCards().isEmpty());
        // With no ideas left, the more-ideas button is hidden.
        QVERIFY(!panel.moreIdeasButton()->isVisible());
    }

    void moreIdeasKeepTheCardsAndShowTheLoader()
    {
        openProject(true, 1);
        m_service->writeScript(u"page-suggest/tasks.json"_s, ideasAnswer({ "Filters", "Export" }));
        WorkspaceController& workspace = m_fixture->workspace;
        QWidget host;
        auto* shown = new AssistantPanel(workspace, {}, u"tasks"_s, &host);
        AssistantPanel& panel = *shown;
        host.show();
        QCOMPARE(panel.suggestButton()->text(), u"Suggest features"_s);

        // While the ideas are fetched, the loader stands in for the running label.
        QObject watcher;
        bool loaderShown = false;
        const auto look = [&] {
            panel.refresh();
            loaderShown = loaderShown
                || (workspace.isBusy() && panel.ideasLoader() && !panel.runningRow()->isVisible());
        };
        connect(&workspace, &WorkspaceController::busyChanged, &watcher, look);
        connect(&workspace.assistant(), &AssistantState::changed, &watcher, look);
        QTest::mouseClick(panel.suggestButton(), Qt::LeftButton);
        QTRY_VERIFY(!workspace.isBusy());
        QVERIFY(loaderShown);
        QTRY_COMPARE(panel.suggestionCards().size(), 2);
        // The loader goes away once the ideas arrive.
        QVERIFY(!panel.ideasLoader());
        QCOMPARE(panel.suggestButton()->text(), u"Suggest more features"_s);

        // The second answer repeats "Export". The cards come to three, in the order Filters,
        // Export, Labels.
        m_service->writeScript(u"page-suggest/tasks.json"_s, ideasAnswer({ "Export", "Labels" }));
        QTest::mouseClick(panel.moreIdeasButton(), Qt::LeftButton);
        QTRY_VERIFY(!workspace.isBusy());
        QTRY_COMPARE(panel.suggestionCards().size(), 3);
        QStringList titles;
        for (const SuggestionCard* card : panel.suggestionCards())
            titles << card->title();
        QCOMPARE(titles, (QStringList { u"Filters"_s, u"Export"_s, u"Labels"_s }));
        QCOMPARE(m_service->log().count(u"POST /v1/ai/page-suggest 200"_s), 2);
        // The second-last message is the user's request for more ideas; the last one follows the
        // answer.
        QCOMPARE(workspace.messages()[workspace.messages().size() - 2].text, u"More ideas for this page."_s);
    }

    void ideasLoaderStepsThroughItsPhases()
    {
        // ManualDelay holds each phase delay until fire() is called, so the phases advance only
        // when the test says.
        Test::ManualDelay delays;
        IdeasLoader::setPhaseDelay(delays.delay());
        IdeasLoader loader(u"Tasks"_s);
        loader.show();
        QCOMPARE(loader.titleText(), u"Looking for ideas for Tasks"_s);
        QStringList seen { loader.phaseText() };
        while (delays.fire())
            seen << loader.phaseText();
        QCOMPARE(seen,
            (QStringList { u"Reading the API route…"_s, u"Reading the UI code…"_s,
                u"Looking for missing features…"_s, u"Checking for newer patterns…"_s,
                u"Writing up the ideas…"_s }));
        // Five phases need four waits, each requested at 2600 ms.
        QCOMPARE(delays.requested(), (QList<std::chrono::milliseconds>(4, 2600ms)));

        // The pulse stands still under reduced motion and moves again without it.
        QVERIFY(loader.pulsing());
        StudioMotion::setOverride(true);
        QVERIFY(!loader.pulsing());
        StudioMotion::setOverride(false);
        QVERIFY(loader.pulsing());
        loader.hide();
        QVERIFY(!loader.pulsing());
    }

    // A loader deleted while its next phase is pending must not step further.
    void aLoaderThatGoesStopsStepping()
    {
        Test::ManualDelay delays;
        IdeasLoader::setPhaseDelay(delays.delay());
        auto* loader = new IdeasLoader(u"Tasks"_s);
        // Construction alone schedules the first phase delay.
        QCOMPARE(delays.pending().size(), 1);
        delete loader;
        QVERIFY(delays.fire()); // resumes a flow whose loader is gone: nothing happens
        // Resuming the pending delay requested no new one.
        QVERIFY(delays.pending().isEmpty());
    }

    void headerCardFollowsThePage()
    {
        openProject(true, 1);
        WorkspaceController& workspace = m_fixture->workspace;
        VelmoraProject& project = workspace.project();
        // A generated sign-in page is in the project; the "auth" panel below expects the auth
        // options card.
        project.signIn = PageSpec::signIn(PageStatus::generated);
        PageSpec& tasks = *project.pageById(u"tasks"_s);
        tasks.pattern = PagePattern::list;
        tasks.paging = ListPaging::pages;
        // The features are given in the order sort, pull to refresh.
        tasks.listFeatures = { ListFeature::sort, ListFeature::pullToRefresh };

        QStringList opened;
        WorkspaceHooks hooks;
        auto* authCard = new QLabel(u"auth options"_s);
        // The auth options hook always hands back this same label, so the test can compare
        // pointers.
        hooks.authOptionsCard = [authCard] { return authCard; };
        hooks.transitionCard = [](const QString& pageId) { return new QLabel(u"transition of "_s + pageId); };

        // A list page: its features, and "Change" only once the dialog is there.
        {
            AssistantPanel panel(workspace, hooks, u"tasks"_s);
            ListFeaturesCard* card = panel.listFeaturesCard();
            QVERIFY(card);
            // The tags show the paging first, then pull to refresh before sort, which is not the
            // order in which they were set.
            QCOMPARE(card->tagTexts(),
                (QStringList { enumLabel(ListPaging::pages), enumLabel(ListFeature::pullToRefresh),
                    enumLabel(ListFeature::sort) }));
            // Without a listFeatures hook, Change stays disabled.
            QVERIFY(!card->changeButton()->isEnabled());
        }
        // The hook records each page id that Change opens.
        hooks.listFeatures = [&opened](const QString& pageId) { opened << pageId; };
        {
            AssistantPanel panel(workspace, hooks, u"tasks"_s);
            ListFeaturesCard* card = panel.listFeaturesCard();
            QVERIFY(card->changeButton()->isEnabled());
            QTest::mouseClick(card->changeButton(), Qt::LeftButton);
            QCOMPARE(opened, QStringList { u"tasks"_s });
            workspace.setBusy(u"Planning"_s);
            QTRY_VERIFY(!card->changeButton()->isEnabled());
            workspace.setBusy(QString());

            tasks.listFeatures = {};
            // The project was edited directly, so bumpRevision is what makes the panel read it
            // again.
            workspace.bumpRevision();
            QTRY_COMPARE(
                card->tagTexts(), (QStringList { enumLabel(ListPaging::pages), u"No extra features"_s }));

            // The page stops being a list: the transition card takes the place.
            tasks.pattern = PagePattern::detail;
            workspace.bumpRevision();
            QTRY_VERIFY(!panel.listFeaturesCard());
            auto* transition = qobject_cast<QLabel*>(panel.headerCard());
            QVERIFY(transition);
            QCOMPARE(transition->text(), u"transition of tasks"_s);
        }
        {
            AssistantPanel panel(workspace, hooks, u"auth"_s);
            QCOMPARE(panel.headerCard(), authCard);
        }
        {
            AssistantPanel panel(workspace, {}, u"tasks"_s);
            // Tasks is now a detail page, and without a transition hook the panel shows no header
            // card.
            QCOMPARE(panel.headerCard(), nullptr); // no transition card yet
        }
    }

    // The dock keeps one panel per selected page and raises wantedChanged only when wanted flips.
    // The flips are: the plan gives 1, selecting board 2, reviewing board's edit 3, selecting
    // tasks 4, and removing tasks 5.
    void dockHoldsAPanelPerPage()
    {
        openProject(true, 1);
        WorkspaceController& workspace = m_fixture->workspace;
        workspace.showSchema();
        AssistantDock dock(workspace, {});
        QSignalSpy wanted(&dock, &AssistantDock::wantedChanged);
        QVERIFY(dock.wanted());
        // On the schema view the dock holds the Data stage panel.
        QVERIFY(dock.panel()->isDataStage());

        workspace.selectPage(u"tasks"_s);
        QCOMPARE(dock.panel()->pageId(), std::optional(u"tasks"_s));
        AssistantPanel* tasksPanel = dock.panel();
        workspace.bumpRevision();
        // A new revision keeps the same page's panel.
        QCOMPARE(dock.panel(), tasksPanel); // the same page keeps its panel
        workspace.selectPage(u"board"_s);
        QCOMPARE(dock.panel()->pageId(), std::optional(u"board"_s));
        // Moving between pages keeps wanted true, so no signal fired.
        QVERIFY(wanted.isEmpty());

        // Not on the plan, and not while the page's edit is reviewed.
        workspace.showPlan();
        QCOMPARE(wanted.size(), 1);
        QVERIFY(!dock.wanted());
        workspace.selectPage(u"board"_s);
        QVERIFY(dock.wanted());
        PendingEdit edit;
        edit.id = u"board"_s;
        workspace.review().setPendingEdit(edit);
        QVERIFY(!dock.wanted());
        workspace.selectPage(u"tasks"_s);
        QVERIFY(dock.wanted());
        QCOMPARE(wanted.size(), 4);
        QCOMPARE(wanted.last().first().toBool(), true);
        // The page view without a page shows no assistant, nor with a page that left the plan.
        workspace.project().pages.removeFirst();
        workspace.bumpRevision();
        QVERIFY(!dock.wanted());
        QCOMPARE(wanted.size(), 5);
        // With the pending edit discarded, board can be selected and the dock wanted again.
        workspace.discardPendingEdit();
        workspace.selectPage(u"board"_s);
        QVERIFY(dock.wanted());
        workspace.viewState().setSelectedPageId(std::nullopt);
        QVERIFY(!dock.wanted());
    }

    void dockWidthFollowsTheOpenFlag_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("animated") << false;
        QTest::newRow("reduced motion") << true;
    }
    void dockWidthFollowsTheOpenFlag()
    {
        QFETCH(bool, reduced);
        // true turns reduced motion on.
        StudioMotion::setOverride(reduced);
        openProject(true, 1);
        WorkspaceController& workspace = m_fixture->workspace;
        workspace.showSchema();
        QWidget host;
        host.resize(800, 600);
        auto* dockWidget = new AssistantDock(workspace, {}, &host);
        AssistantDock& dock = *dockWidget;
        host.show();
        // An open dock is 340 wide.
        QCOMPARE(dock.width(), 340);
        QVERIFY(dock.panel()->isVisible());
        QVERIFY(!dock.showButton()->isVisible());

        // Hiding sets the target to 48. The dock slides there only when animated; with reduced
        // motion it jumps at once.
        QTest::mouseClick(dock.panel()->hideButton(), Qt::LeftButton);
        QVERIFY(!workspace.assistantOpen());
        QCOMPARE(dock.targetWidth(), 48);
        QCOMPARE(dock.sliding(), !reduced);
        if (reduced)
            QCOMPARE(dock.width(), 48);
        // Polling covers the animated case.
        QTRY_COMPARE(dock.width(), 48);
        QVERIFY(!dock.panel()->isVisible());
        QVERIFY(dock.showButton()->isVisible());
        QCOMPARE(dock.showButton()->toolTip(), u"Show the assistant"_s);

        QTest::mouseClick(dock.showButton(), Qt::LeftButton);
        QVERIFY(workspace.assistantOpen());
        // Showing the dock brings back the full 340 width and the panel.
        QTRY_COMPARE(dock.width(), 340);
        QVERIFY(dock.panel()->isVisible());
    }

private:
    // Writes a built project with the pages tasks and board, a given number of tables and one
    // status for every page, then puts the tasks entry file.
    void openProject(bool written, int tables)
    {
        VelmoraProject project = Test::builtProject(m_dir->path(), { u"tasks"_s, u"board"_s });
        project.tables.clear();
        // The table names come out as t0, t1, and so on.
        for (int i = 0; i < tables; ++i)
            project.tables.append(TableInfo { u"t%1"_s.arg(i), {} });
        for (PageSpec& page : project.pages)
            page.status = written ? PageStatus::generated : PageStatus::planned;
        m_fixture = std::make_unique<Test::ServiceWorkspace>(*m_service, m_token, project);
        QVERIFY(m_fixture->put(kEntry, u"class TasksPage {}\n"_s));
    }

    // Shared across every test in the class.
    std::unique_ptr<Test::LocalService> m_service;
    QString m_token;
    std::unique_ptr<Test::IsolatedStores> m_stores;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Test::ServiceWorkspace> m_fixture;
};

QTEST_MAIN(AssistantTest)
#include "tst_assistant.moc"
