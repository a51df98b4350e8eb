/*
 * Builds the app-change card once and rewrites it in place from the WorkspaceController. The
 * widgets are the request field, the Ask button, two reusable message slots, a busy row and a
 * proposal panel. The workspace's busy, run, revision, review and assistant signals all defer a
 * refresh through m_refresh. That refresh sets the enabled states, fills the last two
 * app-conversation messages and syncs the proposal. The step rows are the only widgets that grow
 * and shrink: syncProposal adds or deletes AppChangeStepRow widgets to match the change's step
 * count, and each row writes its tick back to the review state by index. The static helpers turn
 * an AppChange into the row texts and the main button's label and enabled state.
 */
#include "pages/workspace/app_change_prompt.h"

#include "controllers/workspace_controller.h"
#include "core/detach.h"
#include "pages/workspace/review_parts.h"
#include "widgets/layouting.h"
#include "widgets/studio/indicators.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace Velmora {

using namespace Layouting;

namespace {

// Message slots are reused. Each slot has a user label and a studio label, and only one of them
// shows.
constexpr int kShownMessages = 2;
// With 12 of padding on each side, the user's text gets at most 270 − 24 = 246.
constexpr int kBubbleWidth = 270;
constexpr int kBubblePadding = 12;
constexpr int kDetailLines = 4;

/// One shown message: the user's in a bubble at the right, the studio's as plain text.
struct MessageSlot {
    QWidget* row;
    StudioCard* bubble;
    QLabel* userText;
    QLabel* studioText;
};

} // namespace

// --- AppChangeField ---

AppChangeField::AppChangeField(QWidget* parent)
    : GrowingTextField(kMinLines, kMaxLines,
        QStringLiteral(
            "e.g. Let people create their own account; new accounts get the staff role.  (Ctrl + Enter)"),
        parent)
{
    setObjectName(QStringLiteral("appChangeField"));
}

// --- AppChangeStepRow ---

AppChangeStepRow::AppChangeStepRow(QWidget* parent)
    : QWidget(parent)
    , m_tick(new QCheckBox)
    , m_title(makeLabel({}, QStringLiteral("strong")))
    , m_meta(makeLabel({}, QStringLiteral("muted")))
    , m_detail(makeWrappedLabel({}, QStringLiteral("soft")))
{
    setObjectName(QStringLiteral("appChangeStep"));
    m_tick->setObjectName(QStringLiteral("appChangeStepTick"));
    m_title->setObjectName(QStringLiteral("appChangeStepTitle"));
    m_meta->setObjectName(QStringLiteral("appChangeStepMeta"));
    m_detail->setObjectName(QStringLiteral("appChangeStepDetail"));
    m_title->setWordWrap(true);
    // Long details are cut at four lines; the tooltip has the rest.
    m_detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The height is four line spacings plus 2. For example, a line spacing of 17 gives 70.
    m_detail->setMaximumHeight(m_detail->fontMetrics().lineSpacing() * kDetailLines + 2);
    // With an ignored horizontal policy, long detail text cannot widen the row; it wraps to
    // whatever width the row is given.
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // The tick is aligned to the top so it stays level with the title when the detail wraps.
    Row {
        aligned(m_tick, Qt::AlignTop),
        stretched(Column { Row { m_title, m_meta, Stretch {} }.spacing(10), m_detail }.spacing(4).emerge()),
    }
        .spacing(10)
        .attachTo(this);

    // clicked is emitted only for user clicks, not for setChecked, so setStep's setChecked does
    // not echo back into the review state.
    connect(m_tick, &QCheckBox::clicked, this, &AppChangeStepRow::tickToggled);
}

// Empty meta and detail are hidden. The tooltip carries the full detail because the label is cut
// at four lines. When tickable is false, the checkbox is disabled.
void AppChangeStepRow::setStep(
    const QString& title, const QString& meta, const QString& detail, bool ticked, bool tickable)
{
    m_title->setText(title);
    m_meta->setText(meta);
    m_meta->setVisible(!meta.isEmpty());
    m_detail->setText(detail);
    m_detail->setToolTip(detail);
    m_detail->setVisible(!detail.isEmpty());
    m_tick->setChecked(ticked);
    m_tick->setEnabled(tickable);
}

QString AppChangeStepRow::title() const
{
    return m_title->text();
}

QString AppChangeStepRow::meta() const
{
    return m_meta->text();
}

QString AppChangeStepRow::detail() const
{
    return m_detail->text();
}

// --- AppChangePrompt ---

QString AppChangePrompt::mainButtonLabel(const AppChange& change)
{
    // The order of the checks matters. A ticked database step that has not been asked for wins
    // even over schemaApplied. A change with no database step always reads "Carry out".
    const AppChangeStep* schema = change.schemaStep();
    if (schema && schema->ticked && !change.schemaAsked)
        return QStringLiteral("Start with the database");
    if (change.schemaApplied)
        return QStringLiteral("Continue");
    return QStringLiteral("Carry out");
}

bool AppChangePrompt::canCarryOut(const AppChange& change, bool busy)
{
    // A change with no steps has nothing ticked, so it cannot be carried out.
    const bool anyTicked = std::any_of(
        change.steps.begin(), change.steps.end(), [](const AppChangeStep& s) { return s.ticked; });
    return !busy && !change.waitingForSchema() && anyTicked;
}

// A new page uses its own title, or its target when it has no page. An edited page falls through
// to the project lookup below.
QString AppChangePrompt::stepTitle(const AppChangeStep& step, const VelmoraProject& project)
{
    switch (step.kind) {
    case AppChangeKind::schema:
        return QStringLiteral("Change the database");
    case AppChangeKind::addPage:
        return QStringLiteral("New page: ") + (step.page ? step.page->title : step.target);
    case AppChangeKind::editPage:
        break;
    }
    // When the project has no page with that id, the id itself is shown.
    const PageSpec* page = project.pageById(step.target);
    return QStringLiteral("Change ") + (page ? page->title : step.target);
}

// Only new pages have a meta line. A route "/signup" with roles staff and admin gives "/signup ·
// only staff, admin". A page with neither gives an empty string, which setStep hides.
QString AppChangePrompt::stepMeta(const AppChangeStep& step)
{
    if (step.kind != AppChangeKind::addPage || !step.page)
        return {};
    QStringList parts;
    if (!step.page->route.isEmpty())
        parts << step.page->route;
    if (!step.page->roles.isEmpty())
        parts << QStringLiteral("only ") + step.page->roles.join(QStringLiteral(", "));
    return parts.join(QStringLiteral(" · "));
}

AppChangePrompt::AppChangePrompt(WorkspaceController& workspace, QWidget* parent)
    : StudioCard(parent)
    , m_workspace(&workspace)
    , m_field(new AppChangeField)
    , m_ask(makeButton(QStringLiteral("Ask AI"), QStringLiteral("filled"), QStringLiteral("sparkle")))
    , m_messages(new QWidget)
    , m_busyLabel(makeLabel({}, QStringLiteral("muted")))
    , m_proposal(new QWidget)
    , m_rowsBox(new QWidget)
    , m_goToData(makeButton(QStringLiteral("Go to Data"), {}, QStringLiteral("database")))
    , m_discard(makeButton(QStringLiteral("Discard")))
    , m_main(makeButton({}, QStringLiteral("filled")))
{
    setObjectName(QStringLiteral("appChangePrompt"));
    // The card itself has no padding; the spacing comes from the margins of the layout attached at
    // the end.
    setPadding(0);
    m_ask->setObjectName(QStringLiteral("appChangeAsk"));
    m_ask->setToolTip(QStringLiteral("Ctrl + Enter"));
    m_messages->setObjectName(QStringLiteral("appChangeMessages"));
    m_busyLabel->setObjectName(QStringLiteral("appChangeRunning"));
    m_proposal->setObjectName(QStringLiteral("appChangeProposal"));
    m_goToData->setObjectName(QStringLiteral("appChangeGoToData"));
    m_discard->setObjectName(QStringLiteral("appChangeDiscard"));
    m_main->setObjectName(QStringLiteral("appChangeMain"));

    auto* messagesLayout = new QVBoxLayout(m_messages);
    messagesLayout->setContentsMargins(0, 0, 0, 0);
    messagesLayout->setSpacing(8);
    // Labels are appended in pairs, user then studio, so syncMessages finds slot i at 2i and 2i +
    // 1.
    for (int i = 0; i < kShownMessages; ++i) {
        auto* bubble = new StudioCard;
        bubble->setColor("bubble");
        bubble->setRadius(10);
        bubble->setPadding(0);
        bubble->setMaximumWidth(kBubbleWidth);
        QLabel* userText = makeWrappedLabel({});
        userText->setObjectName(QStringLiteral("appChangeUserMessage"));
        userText->setTextInteractionFlags(Qt::TextSelectableByMouse);
        Column { userText }.margins(kBubblePadding, 8, kBubblePadding, 8).attachTo(bubble);
        QLabel* studioText = makeWrappedLabel({}, QStringLiteral("soft"));
        studioText->setObjectName(QStringLiteral("appChangeStudioMessage"));
        studioText->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The user label's parent is its bubble, and the studio label's parent is this row.
        // syncMessages relies on both to show and hide them.
        auto* row = Column { Row { Stretch {}, bubble }, studioText }.emerge();
        messagesLayout->addWidget(row);
        m_messageLabels << userText << studioText;
    }

    m_busyRow = Row { new Spinner(16), stretched(m_busyLabel) }.spacing(10).emerge();
    m_busyRow->setObjectName(QStringLiteral("appChangeBusy"));

    auto* rowsLayout = new QVBoxLayout(m_rowsBox);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(12);

    auto* waitingText
        = makeLabel(QStringLiteral("Waiting for the SQL to be applied on Data."), QStringLiteral("accent"));
    m_waiting = Row { waitingText, Stretch {}, m_goToData }.spacing(10).emerge();
    m_waiting->setObjectName(QStringLiteral("appChangeWaiting"));

    Column {
        new SectionLabel(QStringLiteral("Proposed change")),
        Space { 4 },
        m_rowsBox,
        m_waiting,
        Space { 4 },
        Row { Stretch {}, m_discard, m_main }.spacing(8),
    }
        .spacing(10)
        .attachTo(m_proposal);

    Column {
        Row { new IconMark(QStringLiteral("sparkle"), "accent", 18),
            makeLabel(QStringLiteral("Change the app with AI"), QStringLiteral("heading")), Stretch {} }
            .spacing(8),
        makeWrappedLabel(
            QStringLiteral("Add pages, change several pages at once, or change how sign-in works. You see "
                           "what would change and pick what runs before anything is written."),
            QStringLiteral("soft")),
        Space { 4 },
        Row { stretched(m_field), aligned(m_ask, Qt::AlignBottom) }.spacing(10),
        m_messages,
        m_busyRow,
        m_proposal,
    }
        .spacing(10)
        .margins(22, 20, 22, 20)
        .attachTo(this);

    connect(m_field, &AppChangeField::submitted, this, &AppChangePrompt::send);
    connect(m_ask, &QPushButton::clicked, this, &AppChangePrompt::send);
    // The workspace is held in a QPointer, so each handler checks that it still exists.
    connect(m_goToData, &QPushButton::clicked, this, [this] {
        if (m_workspace)
            m_workspace->goTo(Stage::data);
    });
    // Discarding is ignored while something runs.
    connect(m_discard, &QPushButton::clicked, this, [this] {
        if (m_workspace && !m_workspace->isBusy())
            m_workspace->discardAppChange();
    });
    connect(m_main, &QPushButton::clicked, this, [this] {
        if (m_workspace)
            detach(m_workspace->carryOutAppChange());
    });

    // All five signals lead to the same deferred refresh.
    const auto later = [this] { m_refresh.schedule(); };
    connect(&workspace, &WorkspaceController::busyChanged, this, later);
    connect(&workspace, &WorkspaceController::runChanged, this, later);
    connect(&workspace, &WorkspaceController::revisionChanged, this, later);
    connect(&workspace.review(), &ReviewState::changed, this, later);
    connect(&workspace.assistant(), &AssistantState::changed, this, later);
    refresh();
}

// The text is trimmed, so whitespace-only text sends nothing. While busy, the field keeps its
// text. The field is cleared before the request starts.
void AppChangePrompt::send()
{
    const QString text = m_field->toPlainText().trimmed();
    if (text.isEmpty() || !m_workspace || m_workspace->isBusy())
        return;
    m_field->clear();
    detach(m_workspace->askApp(text));
}

// isVisibleTo(this) judges visibility relative to the prompt, so it answers even when the prompt
// itself is not on screen.
QList<AppChangeStepRow*> AppChangePrompt::stepRows() const
{
    return m_proposal->isVisibleTo(this) ? m_rows : QList<AppChangeStepRow*> {};
}

QStringList AppChangePrompt::shownMessages() const
{
    QStringList texts;
    for (QLabel* label : m_messageLabels) {
        if (label->isVisibleTo(this))
            texts << label->text();
    }
    return texts;
}

bool AppChangePrompt::showsSpinner() const
{
    return m_busyRow->isVisibleTo(this);
}

bool AppChangePrompt::showsProposal() const
{
    return m_proposal->isVisibleTo(this);
}

// The waiting row counts only inside a visible proposal.
bool AppChangePrompt::showsWaiting() const
{
    return showsProposal() && m_waiting->isVisibleTo(this);
}

void AppChangePrompt::refresh()
{
    // If the workspace is gone, the widgets keep their last state.
    if (!m_workspace)
        return;
    const bool busy = m_workspace->isBusy();
    m_field->setEnabled(!busy);
    m_ask->setEnabled(!busy);
    syncMessages();
    // The spinner shows only while busy and no tracked run is present.
    m_busyRow->setVisible(busy && !m_workspace->run());
    m_busyLabel->setText(m_workspace->busy());
    syncProposal(busy);
}

void AppChangePrompt::syncMessages()
{
    QList<const AssistantMessage*> app;
    for (const AssistantMessage& message : m_workspace->messages()) {
        if (message.conversation == ConversationId::app())
            app.append(&message);
    }
    // With 5 app messages, first is 3 and slots show messages 3 and 4. With a single message,
    // first is 0 and slot 1 is hidden.
    const qsizetype first = std::max<qsizetype>(0, app.size() - kShownMessages);
    const QList<const AssistantMessage*> shown = app.mid(first);
    for (int i = 0; i < kShownMessages; ++i) {
        QLabel* userText = m_messageLabels[2 * i];
        QLabel* studioText = m_messageLabels[2 * i + 1];
        QWidget* bubble = userText->parentWidget();
        QWidget* row = studioText->parentWidget();
        const AssistantMessage* message = i < shown.size() ? shown[i] : nullptr;
        row->setVisible(message != nullptr);
        if (!message)
            continue;
        // In each slot, either the bubble or the studio text shows, never both.
        bubble->setVisible(message->fromUser);
        studioText->setVisible(!message->fromUser);
        if (message->fromUser) {
            // The bubble is as wide as its text, up to its width; longer text wraps inside.
            userText->setText(message->text);
            // With no flags, the 10000-wide rect does not wrap, so this is the width of the
            // longest line.
            const int natural
                = userText->fontMetrics().boundingRect(QRect(0, 0, 10000, 10000), 0, message->text).width();
            // For example, a natural width of 80 gives a minimum of 82. A width of 400 is capped
            // at 246, and the text then wraps inside the bubble.
            userText->setMinimumWidth(std::min(natural + 2, kBubbleWidth - 2 * kBubblePadding));
        } else {
            studioText->setText(message->text);
        }
    }
    // With no app messages, the whole block is hidden and takes no space.
    m_messages->setVisible(!shown.isEmpty());
}

void AppChangePrompt::syncProposal(bool busy)
{
    const std::optional<AppChange>& change = m_workspace->appChange();
    m_proposal->setVisible(change.has_value());
    if (!change) {
        // The rows go with the proposal; the next one makes its own.
        qDeleteAll(m_rows);
        m_rows.clear();
        return;
    }
    const VelmoraProject& project = m_workspace->project();
    // Rows are reused by position: extra rows are removed from the end, and missing ones are added
    // after the last.
    while (m_rows.size() > change->steps.size())
        delete m_rows.takeLast();
    while (m_rows.size() < change->steps.size()) {
        // The index is fixed for each row. Because rows keep their position, it still names the
        // right step after the row is refilled.
        const int index = int(m_rows.size());
        auto* row = new AppChangeStepRow(m_rowsBox);
        m_rowsBox->layout()->addWidget(row);
        connect(row, &AppChangeStepRow::tickToggled, this, [this, index](bool ticked) {
            if (m_workspace)
                m_workspace->review().setAppChangeStepTicked(index, ticked);
        });
        m_rows.append(row);
    }
    for (qsizetype i = 0; i < change->steps.size(); ++i) {
        const AppChangeStep& step = change->steps[i];
        // Once its SQL is applied, the database step's tick is locked. While busy, every row is
        // locked.
        const bool applied = step.kind == AppChangeKind::schema && change->schemaApplied;
        m_rows[i]->setStep(
            stepTitle(step, project), stepMeta(step), step.detail, step.ticked, !busy && !applied);
    }
    m_waiting->setVisible(change->waitingForSchema());
    m_discard->setEnabled(!busy);
    m_main->setText(mainButtonLabel(*change));
    // This uses the same rule that the static canCarryOut exposes.
    m_main->setEnabled(canCarryOut(*change, busy));
}

} // namespace Velmora
