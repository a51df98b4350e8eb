/*
 * Builds the assistant panel for one page or for the Data stage and passes what the user does to
 * the workspace controller. The constructor builds the header, a scrolling body and the footer
 * once. After that, each connected workspace signal only schedules a coalesced refresh, which
 * brings the title, header card, hint, bubbles, running row, idea cards, ideas loader and footer
 * controls up to date from the controller's current state. The conversation is fixed at
 * construction from the page id, so a panel never changes page; the dock replaces it instead.
 * Edits, schema requests and suggestions start as detached coroutines whose outcome arrives later
 * through those same signals.
 */
#include "pages/workspace/assistant_panel.h"

#include "controllers/workspace_controller.h"
#include "core/detach.h"
#include "pages/workspace/assistant_parts.h"
#include "pages/workspace/review_parts.h"
#include "themes/studio_palette.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/indicators.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Velmora {

using namespace Layouting;

namespace {

/// The edit as a flow of its own; whether it went through is told by the conversation.
QCoro::Task<> editPage(QPointer<WorkspaceController> workspace, QString pageId, QString text)
{
    // The arguments are taken by value so the detached coroutine keeps its own copies after send
    // returns; the workspace is checked once, before the call.
    if (workspace)
        co_await workspace->editPage(std::move(pageId), std::move(text));
}

} // namespace

// --- AssistantInput ---

AssistantInput::AssistantInput(QWidget* parent)
    : GrowingTextField(kMinLines, kMaxLines, {}, parent)
{
    setObjectName(QStringLiteral("assistantInput"));
}

// --- AssistantPanel ---

AssistantPanel::AssistantPanel(WorkspaceController& workspace, const WorkspaceHooks& hooks,
    std::optional<QString> pageId, QWidget* parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_hooks(hooks)
    , m_pageId(std::move(pageId))
    , m_conversation(m_pageId ? ConversationId::page(*m_pageId) : ConversationId::schema())
    , m_title(makeLabel(QString(), QStringLiteral("strong")))
    , m_hide(makeIconButton(QStringLiteral("sidebar"), QStringLiteral("Hide the assistant"), 28))
    , m_headerLayout(new QVBoxLayout)
    , m_hint(makeWrappedLabel(QString(), QStringLiteral("muted")))
    , m_messagesLayout(new QVBoxLayout)
    , m_runningLabel(makeWrappedLabel(QString(), QStringLiteral("muted")))
    , m_suggestionsArea(new QWidget)
    , m_cardsLayout(new QVBoxLayout)
    , m_moreIdeas(makeButton(QStringLiteral("More ideas"), {}, QStringLiteral("light-bulb")))
    , m_clearIdeas(makeButton(QStringLiteral("Clear"), QStringLiteral("text")))
    , m_loaderLayout(new QVBoxLayout)
    , m_suggest(makeButton(QStringLiteral("Suggest features"), {}, QStringLiteral("light-bulb")))
    , m_inputLabel(makeLabel(QString(), QStringLiteral("soft")))
    , m_input(new AssistantInput)
    , m_design(makeButton(QStringLiteral("Design"), QStringLiteral("filled"), QStringLiteral("sparkle")))
    , m_send(makeIconButton(QStringLiteral("send"), QStringLiteral("Send"), 32))
{
    setObjectName(QStringLiteral("assistantPanel"));
    // The fixed 340 width lets the dock clip the panel rather than squeeze it while it slides.
    setFixedWidth(kWidth);
    m_title->setObjectName(QStringLiteral("assistantTitle"));
    // Page titles come from the project, so plain text shows any markup in them as written.
    m_title->setTextFormat(Qt::PlainText);
    // A zero minimum width lets a long title shrink within its stretched slot instead of pushing
    // the fixed-width panel wider.
    m_title->setMinimumWidth(0);
    m_hide->setObjectName(QStringLiteral("hideAssistantButton"));
    m_hint->setObjectName(QStringLiteral("assistantHint"));
    m_runningLabel->setObjectName(QStringLiteral("assistantRunning"));
    m_moreIdeas->setObjectName(QStringLiteral("moreIdeasButton"));
    m_clearIdeas->setObjectName(QStringLiteral("clearIdeasButton"));
    m_suggest->setObjectName(QStringLiteral("suggestFeaturesButton"));
    m_inputLabel->setObjectName(QStringLiteral("assistantInputLabel"));
    m_design->setObjectName(QStringLiteral("designButton"));
    m_send->setObjectName(QStringLiteral("sendButton"));

    // The header: the name, then the note or the card of the page's own choices.
    m_headerLayout->setContentsMargins(0, 0, 0, 0);
    m_headerLayout->setSpacing(8);
    m_headerLayout->addLayout(
        Row { new IconMark(QStringLiteral("sparkle"), "accentText", 18), stretched(m_title), m_hide }
            .spacing(8)
            .build());
    // The note is added once; a panel never switches between a page and the Data stage, so it
    // never needs removing.
    if (isDataStage()) {
        QLabel* note = makeWrappedLabel(
            QStringLiteral("Proposes SQL. Nothing runs until you apply it."), QStringLiteral("muted"));
        note->setObjectName(QStringLiteral("assistantNote"));
        m_headerLayout->addWidget(note);
    }
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("assistantHeader"));
    // These margins replace the zeros set above and are the ones in effect.
    m_headerLayout->setContentsMargins(16, 12, 14, 12);
    header->setLayout(m_headerLayout);

    // The body.
    m_messagesLayout->setContentsMargins(0, 0, 0, 0);
    m_messagesLayout->setSpacing(12);
    // The running row pairs a spinner with the busy label and is shown or hidden as one.
    m_running = Row { new Spinner(16), stretched(m_runningLabel) }.spacing(8).emerge();
    m_running->setObjectName(QStringLiteral("assistantRunningRow"));
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(10);
    // The idea cards and their two buttons share one area, so refreshSuggestions can hide all of
    // it when the page has no ideas.
    Column {
        m_cardsLayout,
        Row { m_moreIdeas, m_clearIdeas, Stretch {} }.spacing(6),
    }
        .spacing(10)
        .attachTo(m_suggestionsArea);
    m_loaderLayout->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("assistantBody"));
    // The body runs top to bottom as hint, conversation, running row, ideas and loader, and the
    // stretch keeps them packed at the top.
    Column {
        m_hint,
        m_messagesLayout,
        m_running,
        m_suggestionsArea,
        m_loaderLayout,
        Stretch {},
    }
        .spacing(14)
        .margins(16, 14, 16, 16)
        .attachTo(body);
    m_scroll = makeVerticalScroll(body);
    m_scroll->setObjectName(QStringLiteral("assistantScroll"));
    // Every rebuild ends at the bottom, where the newest message is.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
        [this](int, int maximum) { m_scroll->verticalScrollBar()->setValue(maximum); });

    // The footer.
    m_input->setFont(font());
    // The footer holds the suggest button, the field's label and the field with its send controls
    // aligned to its bottom edge as it grows.
    auto* footer = Column {
        m_suggest,
        m_inputLabel,
        Row { stretched(m_input), aligned(m_design, Qt::AlignBottom), aligned(m_send, Qt::AlignBottom) }.spacing(8),
    }
                       .spacing(8)
                       .margins(16, 12, 16, 14)
                       .emerge();
    footer->setObjectName(QStringLiteral("assistantFooter"));

    // Only the body stretches, so the header and footer keep their natural heights.
    Column { header, makeDivider(), stretched(m_scroll), makeDivider(), footer }.spacing(0).attachTo(this);

    connect(m_hide, &QToolButton::clicked, this, [this] {
        // The panel is shown only while the assistant is open, so this toggle closes it.
        if (m_workspace)
            m_workspace->toggleAssistant();
    });
    // The Design button, the send button and the field's submit all run the same checks in send.
    connect(m_design, &QPushButton::clicked, this, &AssistantPanel::send);
    connect(m_send, &QToolButton::clicked, this, &AssistantPanel::send);
    connect(m_input, &AssistantInput::submitted, this, &AssistantPanel::send);
    connect(m_suggest, &QPushButton::clicked, this, [this] {
        if (!m_workspace || !m_pageId)
            return;
        // Asks for more exactly when the page already has ideas, matching the button's "Suggest
        // more features" text.
        const bool more = !m_workspace->suggestions().value(*m_pageId).isEmpty();
        detach(m_workspace->suggestFeatures(*m_pageId, more));
    });
    connect(m_moreIdeas, &QPushButton::clicked, this, [this] {
        // More ideas always passes true, since the button is visible only while the page has
        // ideas.
        if (m_workspace && m_pageId)
            detach(m_workspace->suggestFeatures(*m_pageId, true));
    });
    connect(m_clearIdeas, &QPushButton::clicked, this, [this] {
        // Clearing is refused while the workspace is busy, matching the button being disabled
        // then.
        if (!m_workspace || !m_pageId || m_workspace->isBusy())
            return;
        QMap<QString, QList<PageSuggestion>> all = m_workspace->suggestions();
        // The page's entry is removed from a copy of the whole map, which is written back only
        // when the page had an entry.
        if (all.remove(*m_pageId))
            m_workspace->assistant().setSuggestions(std::move(all));
    });

    // The four signals share one coalesced call, so a burst of changes costs one refresh.
    const auto schedule = [this] { m_refresh.schedule(); };
    connect(&workspace, &WorkspaceController::revisionChanged, this, schedule);
    connect(&workspace, &WorkspaceController::busyChanged, this, schedule);
    connect(&workspace, &WorkspaceController::runChanged, this, schedule);
    connect(&workspace.assistant(), &AssistantState::changed, this, schedule);
    // The first refresh runs at once, so the panel is complete when the dock shows it.
    refresh();
}

AssistantPanel::~AssistantPanel() = default;

bool AssistantPanel::designsTables() const
{
    // True only on the Data stage before any table exists; this switches the footer to Design and
    // allows an empty send.
    return isDataStage() && m_workspace && m_workspace->project().tables.isEmpty();
}

bool AssistantPanel::pageWritten() const
{
    if (!m_workspace || !m_pageId)
        return false;
    const PageSpec* page = m_workspace->project().pageById(*m_pageId);
    // A page that has gone from the project counts as not written.
    return page && page->status == PageStatus::generated;
}

bool AssistantPanel::canSend() const
{
    return m_workspace && !m_workspace->isBusy() && (isDataStage() || pageWritten());
}

void AssistantPanel::send()
{
    if (!canSend())
        return;
    // Only surrounding whitespace is dropped; the text sent keeps its inner lines.
    const QString text = m_input->toPlainText().trimmed();
    // Designing the first tables needs no words: the app's description is enough.
    if (text.isEmpty() && !designsTables())
        return;
    // The field is cleared before the request starts, so the same text cannot be sent twice by a
    // second press.
    m_input->clear();
    // On the Data stage even empty text is sent, which asks for tables from the app description
    // alone.
    if (isDataStage())
        detach(m_workspace->askSchema(text));
    else
        detach(editPage(m_workspace, *m_pageId, text));
}

QList<SuggestionCard*> AssistantPanel::suggestionCards() const
{
    QList<SuggestionCard*> cards;
    for (int i = 0; i < m_cardsLayout->count(); ++i) {
        // Walks the layout in order, which refreshSuggestions keeps equal to the page's idea
        // order.
        if (auto* card = qobject_cast<SuggestionCard*>(m_cardsLayout->itemAt(i)->widget()))
            cards.append(card);
    }
    return cards;
}

ListFeaturesCard* AssistantPanel::listFeaturesCard() const
{
    // Null unless the current header card is a list-features card.
    return qobject_cast<ListFeaturesCard*>(m_headerCard);
}

AssistantPanel::HeaderCard AssistantPanel::headerCardKind() const
{
    if (!m_workspace || !m_pageId)
        return HeaderCard::none;
    const PageSpec* page = m_workspace->project().pageById(*m_pageId);
    if (!page)
        return HeaderCard::none;
    // The sign-in check comes first, so a sign-in page gets the sign-in options even if its
    // pattern is a list.
    if (page->isSignIn())
        return HeaderCard::authOptions;
    if (page->pattern == PagePattern::list)
        return HeaderCard::listFeatures;
    // Every other existing page gets the transition card.
    return HeaderCard::transition;
}

void AssistantPanel::refreshHeader()
{
    // Called only from refresh, after its null check, so the dereference holds.
    const WorkspaceController& workspace = *m_workspace;
    const PageSpec* page = m_pageId ? workspace.project().pageById(*m_pageId) : nullptr;
    // A page that has gone leaves the title as "Assistant · " with no name.
    m_title->setText(isDataStage() ? QStringLiteral("Database assistant")
                                   : QStringLiteral("Assistant · ") + (page ? page->title : QString()));

    // The card follows the page's kind: a page that becomes a list page gets the list card.
    const HeaderCard kind = headerCardKind();
    // The made flag forces a build on the first call even when the kind is none, which equals the
    // field's initial kind.
    if (!m_headerCardMade || kind != m_headerCardKind) {
        delete m_headerCard;
        m_headerCard = nullptr;
        m_headerCardKind = kind;
        m_headerCardMade = true;
        switch (kind) {
        case HeaderCard::none:
            break;
        case HeaderCard::listFeatures:
            m_headerCard = new ListFeaturesCard(*m_workspace, m_hooks, *m_pageId);
            break;
        case HeaderCard::authOptions:
            // The hooks may be unset; the kind is still recorded below, so a missing card is not
            // retried on each refresh.
            if (m_hooks.authOptionsCard)
                m_headerCard = m_hooks.authOptionsCard();
            break;
        case HeaderCard::transition:
            if (m_hooks.transitionCard)
                m_headerCard = m_hooks.transitionCard(*m_pageId);
            break;
        }
        // The card goes last in the header, after the title row and the Data note.
        if (m_headerCard)
            m_headerLayout->addWidget(m_headerCard);
    }
    // The list card's tags follow the page's features, so it is refreshed on every pass, not only
    // when made.
    if (ListFeaturesCard* card = listFeaturesCard())
        card->refresh();
}

void AssistantPanel::refreshMessages(const QList<AssistantMessage>& messages)
{
    // Conversations only grow, so new messages are appended; anything else rebuilds them.
    const bool grown = messages.size() >= m_shownMessages.size()
        && std::equal(m_shownMessages.cbegin(), m_shownMessages.cend(), messages.cbegin());
    if (!grown) {
        // Deleting a widget takes it out of its layout, so the messages layout is emptied too.
        qDeleteAll(m_bubbles);
        m_bubbles.clear();
        m_shownMessages.clear();
    }
    for (qsizetype i = m_shownMessages.size(); i < messages.size(); ++i) {
        auto* bubble = new MessageBubble(messages[i].text, messages[i].fromUser);
        m_messagesLayout->addWidget(bubble);
        m_bubbles.append(bubble);
    }
    // The list is stored even when it was only appended to, so the next comparison is against
    // exactly what is shown.
    m_shownMessages = messages;
}

void AssistantPanel::refreshSuggestions(bool enabled)
{
    // The Data stage has no ideas, so every card is deleted and the area hidden.
    const QList<PageSuggestion> ideas
        = m_pageId ? m_workspace->suggestions().value(*m_pageId) : QList<PageSuggestion> {};
    QHash<quint64, SuggestionCard*> kept;
    for (const PageSuggestion& idea : ideas) {
        // Taking cards out of the map leaves behind only the cards whose idea has gone, and those
        // are deleted below.
        SuggestionCard* card = m_cards.take(idea.serial);
        if (!card) {
            card = new SuggestionCard(idea);
            const quint64 serial = idea.serial;
            // The lambdas capture the serial, not the card, and look the idea up through the
            // controller when clicked.
            connect(card, &SuggestionCard::dismissClicked, this, [this, serial] {
                if (m_workspace && m_pageId)
                    m_workspace->dismissSuggestion(*m_pageId, serial);
            });
            connect(card, &SuggestionCard::buildClicked, this, [this, serial] {
                if (m_workspace && m_pageId)
                    detach(m_workspace->applySuggestion(*m_pageId, serial));
            });
        }
        card->setActionsEnabled(enabled);
        kept.insert(idea.serial, card);
    }
    // Deletes the cards whose ideas are no longer the page's; the survivors were already moved
    // into kept.
    qDeleteAll(m_cards);
    m_cards = kept;
    // In the order of the page's ideas.
    for (qsizetype i = 0; i < ideas.size(); ++i) {
        SuggestionCard* card = m_cards.value(ideas[i].serial);
        // New cards are at index -1 and so are inserted. For example, with ideas [7, 3] and a
        // layout of [3, 7], card 7 moves to index 0, which leaves card 3 at index 1.
        if (m_cardsLayout->indexOf(card) != i) {
            m_cardsLayout->removeWidget(card);
            m_cardsLayout->insertWidget(int(i), card);
        }
    }
    m_suggestionsArea->setVisible(!ideas.isEmpty());
}

void AssistantPanel::refreshLoader(const QString& pageTitle)
{
    // The Data stage never shows the loader; on a page it follows whether the controller is
    // fetching ideas for this page.
    const bool fetching = m_pageId && m_workspace->ideasFor() == m_pageId;
    // The loader is made once per fetch, so its phases keep running across refreshes, and its
    // title keeps the page title from when it was made.
    if (fetching && !m_loader) {
        m_loader = new IdeasLoader(pageTitle);
        m_loaderLayout->addWidget(m_loader);
    } else if (!fetching && m_loader) {
        // Deleting the loader also ends its phase steps, through its alive flag.
        delete m_loader;
        m_loader = nullptr;
    }
}

void AssistantPanel::refresh()
{
    if (!m_workspace)
        return;
    const WorkspaceController& workspace = *m_workspace;
    const bool busy = workspace.isBusy();
    const bool written = pageWritten();
    const bool designs = designsTables();
    const PageSpec* page = m_pageId ? workspace.project().pageById(*m_pageId) : nullptr;
    const QString pageTitle = page ? page->title : QString();

    refreshHeader();

    QList<AssistantMessage> messages;
    // Only this panel's conversation is shown; the controller holds the messages of every page and
    // of the schema.
    for (const AssistantMessage& message : workspace.messages()) {
        if (message.conversation == m_conversation)
            messages.append(message);
    }
    // The hint is shown only until the first message.
    m_hint->setVisible(messages.isEmpty());
    if (isDataStage())
        m_hint->setText(designs
                ? QStringLiteral("I design the tables from the app description. Add anything it "
                                 "leaves out, or just press Design.")
                : QStringLiteral("Ask for a change to the database. The SQL comes back for you to "
                                 "review."));
    else if (!written)
        m_hint->setText(
            QStringLiteral("This page has no code yet. Write it first, then ask for changes here."));
    else
        m_hint->setText(
            QStringLiteral("Ask for a change to this page, or press Suggest features for ideas "
                           "across its API and UI. Every change comes back as a diff to review."));
    refreshMessages(messages);

    const bool fetchingHere = m_pageId && workspace.ideasFor() == m_pageId;
    // The running row is shown only for busy work other than a run or this page's idea fetch; the
    // loader stands for the fetch.
    m_running->setVisible(busy && !workspace.run() && !fetchingHere);
    m_runningLabel->setText(workspace.busy());

    // Building or dismissing an idea needs a written page and an idle workspace; clearing needs
    // only idle.
    refreshSuggestions(written && !busy);
    m_moreIdeas->setEnabled(written && !busy);
    m_clearIdeas->setEnabled(!busy);
    refreshLoader(pageTitle);

    const bool hasIdeas = m_pageId && !workspace.suggestions().value(*m_pageId).isEmpty();
    // Data has no page, so pageWritten is false there and the suggest button stays hidden.
    m_suggest->setVisible(written);
    m_suggest->setText(
        hasIdeas ? QStringLiteral("Suggest more features") : QStringLiteral("Suggest features"));
    m_suggest->setEnabled(!busy);
    // The label follows the same three cases as the hint: first tables, schema change, page
    // change.
    m_inputLabel->setText(designs ? QStringLiteral("Anything to add to the description? (optional)")
            : isDataStage()       ? QStringLiteral("Ask for a schema change")
                                  : QStringLiteral("Ask for a change to this page"));
    m_input->setPlaceholderText(!isDataStage() && !written ? QStringLiteral("Write the page first")
                                                           : QStringLiteral("Ctrl + Enter to send"));
    const bool sendable = canSend();
    m_input->setEnabled(sendable);
    // Exactly one of Design and send is shown, and both take their enabled state from canSend.
    m_design->setVisible(designs);
    m_design->setEnabled(sendable);
    m_send->setVisible(!designs);
    m_send->setEnabled(sendable);

    // Scrolls to the end now; the rangeChanged connection catches heights the layout settles on
    // later.
    m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
}

void AssistantPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const StudioPalette& palette = StudioPalette::current();
    painter.fillRect(rect(), palette.panel);
    // The same left border line as the dock, so the edge shows whatever the dock's width.
    painter.fillRect(QRect(0, 0, 1, height()), palette.border);
}

} // namespace Velmora
