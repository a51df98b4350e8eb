/*
 * Draws the workspace's check screen and the pulsing icons it uses. The constructor builds a
 * header and a stacked body of four pages, then routes the check state, busy and revision signals
 * into a coalesced refresh. refresh reads everything from the workspace each time: it updates the
 * header in place, picks the body page, and rebuilds the result cards only when the result or the
 * revision differs from what is shown. While a check runs, a detached coroutine ticks once per
 * kTick, moving the counter and the status line.
 */
#include "pages/workspace/check_view.h"

#include "controllers/workspace_controller.h"
#include "core/detach.h"
#include "pages/workspace/problem_groups.h"
#include "pages/workspace/progress_widgets.h"
#include "themes/app_theme.h"
#include "themes/studio_icons.h"
#include "themes/studio_motion.h"
#include "themes/studio_palette.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/indicators.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace Velmora {

using namespace Layouting;

namespace {

// About thirty repaints a second while pulsing; the pulse speed itself comes from the elapsed
// clock, not from this interval.
constexpr int kFrameMs = 33;
constexpr double kPulseMs = 1400;
// Pixel cap on the log box height, so a long log scrolls inside its box.
constexpr int kLogMaxHeight = 360;

// The lines the checking page cycles through; updateChecking picks index (ticks / kTicksPerLine) %
// 4, so tick 7 shows the third line and tick 12 wraps back to the first.
const QStringList& statusLines()
{
    static const QStringList lines { QStringLiteral("Running flutter analyze on the app"),
        QStringLiteral("Loading every API route in Node"), QStringLiteral("Reading what the analyzer found"),
        QStringLiteral("Matching problems to the pages that own them") };
    return lines;
}

// Adds "s" for every count but 1, so 0 gives "0 errors" and plural(2, "warning") gives "2
// warnings".
QString plural(qsizetype count, const QString& word)
{
    return QString::number(count) + QLatin1Char(' ') + word + (count == 1 ? QString() : QStringLiteral("s"));
}

/// Text in the amber of warnings (the style sheet has no role for it).
void setTone(QLabel* label, const QString& tone)
{
    // Warning colours inline from the palette with the role cleared. Every other tone drops the
    // inline colour but keeps the weight, and sets the role so the style sheet colours it.
    if (tone == QLatin1String("warning")) {
        setStyleProperty(label, "role", QString());
        label->setStyleSheet(
            QStringLiteral("color: %1; font-weight: 600;").arg(StudioPalette::current().warning.name()));
    } else {
        label->setStyleSheet(QStringLiteral("font-weight: 600;"));
        setStyleProperty(label, "role", tone);
    }
}

QLabel* wrapped(QLabel* label)
{
    label->setWordWrap(true);
    return label;
}

// Empties the layout from the front, deleting each widget and recursing into nested layouts before
// the item itself is deleted, so nested rows leave no widgets behind.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        else if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

} // namespace

// --- PulseIcon ---

PulseIcon::PulseIcon(const QString& icon, int size, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_frames(new QTimer(this))
{
    // Square, so the pixmap drawn at width() fills it.
    setFixedSize(size, size);
    m_frames->setInterval(kFrameMs);
    // Each frame only schedules a repaint; paintEvent derives the opacity from m_clock.
    connect(m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // A reduced-motion switch starts or stops the frames at once.
    connect(&StudioMotion::instance(), &StudioMotion::changed, this, &PulseIcon::updateMotion);
    // Started once and never restarted, so the pulse phase runs on across start and stop.
    m_clock.start();
}

void PulseIcon::setPulsing(bool pulsing)
{
    // An unchanged value returns early, leaving the timer and the picture untouched.
    if (m_pulsing == pulsing)
        return;
    m_pulsing = pulsing;
    updateMotion();
    update();
}

bool PulseIcon::animating() const
{
    return m_frames->isActive();
}

void PulseIcon::updateMotion()
{
    // Frames run only while pulsing, visible and with full motion; otherwise the timer stops and
    // paintEvent draws at full opacity.
    const bool move = m_pulsing && isVisible() && !StudioMotion::reduced();
    if (move && !m_frames->isActive())
        m_frames->start();
    else if (!move)
        m_frames->stop();
}

void PulseIcon::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateMotion();
}

void PulseIcon::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateMotion();
}

void PulseIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const StudioPalette& palette = StudioPalette::current();
    qreal opacity = 1.0;
    if (m_pulsing && animating()) {
        // Phase in [0, 1) over one kPulseMs period; opacity swings from 1.0 at phase 0 to 0.4 at
        // phase 0.5. For 2100 ms elapsed, fmod gives 700, phase 0.5, cos(pi) is -1, opacity 0.4.
        const double phase = std::fmod(double(m_clock.elapsed()), kPulseMs) / kPulseMs;
        opacity = 0.4 + 0.6 * (0.5 + 0.5 * std::cos(2 * std::numbers::pi * phase));
    }
    painter.setOpacity(opacity);
    // Accent colour while pulsing, muted colour when still.
    painter.drawPixmap(0, 0,
        StudioIcons::pixmap(
            m_icon, m_pulsing ? palette.accent : palette.muted, width(), devicePixelRatioF()));
}

// --- CheckView ---

struct CheckView::Summary {
    // Plain pointers into widgets owned by the card. The card itself is deleted with the results
    // layout, and rebuildResults deletes the struct separately.
    StudioCard* card = nullptr;
    PulseIcon* pulse = nullptr;
    QLabel* verdict = nullptr;

    // The verdict label starts empty; updateSummaries fills its text and tone.
    Summary(const QString& title, const QString& subtitle, const QString& icon)
        : card(new StudioCard)
        , pulse(new PulseIcon(icon, 18))
        , verdict(makeLabel(QString()))
    {
        card->setObjectName(QStringLiteral("checkSummary"));
        Column {
            Row { pulse, makeLabel(title, QStringLiteral("strong")), Stretch {} }.spacing(8),
            makeLabel(subtitle, QStringLiteral("muted")),
            Space { 6 },
            verdict,
        }
            .spacing(2)
            .attachTo(card);
    }
};

CheckView::CheckView(WorkspaceController& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_check(makeButton(QStringLiteral("Check again"), QString(), QStringLiteral("restart")))
    , m_checkSpinner(new Spinner(16))
    , m_fixAll(makeButton(QString(), QStringLiteral("filled"), QStringLiteral("sparkle")))
    , m_checkedAt(makeLabel(QString(), QStringLiteral("muted")))
    , m_progressLine(new RunProgressBar)
    , m_stack(new QStackedWidget)
    , m_notScaffolded(new QWidget)
    , m_notChecked(new QWidget)
    , m_checkNow(
          makeButton(QStringLiteral("Check now"), QStringLiteral("filled"), QStringLiteral("fact-check")))
    , m_checking(new QWidget)
    , m_checkingStatus(makeLabel(QString(), QStringLiteral("soft")))
    , m_checkingCounter(makeLabel(QString(), QStringLiteral("muted")))
    , m_results(new QWidget)
    , m_resultsLayout(new QVBoxLayout(m_results))
{
    setObjectName(QStringLiteral("checkView"));
    m_check->setObjectName(QStringLiteral("checkAgain"));
    m_fixAll->setObjectName(QStringLiteral("fixAllWithAi"));
    m_checkNow->setObjectName(QStringLiteral("checkNow"));
    m_checkedAt->setObjectName(QStringLiteral("checkedAt"));
    // Indeterminate 3-pixel line under the header, shown by refresh only while a check runs over a
    // result already on screen.
    m_progressLine->setDeterminate(false);
    m_progressLine->setFixedHeight(3);

    auto* subtitle
        = wrapped(makeLabel(QStringLiteral("flutter analyze on the app, and every API route loaded in "
                                           "Node. It runs by itself after every accepted AI edit and "
                                           "every save."),
            QStringLiteral("muted")));
    auto* header = new QWidget;
    Column {
        Row {
            stretched(Column { makeLabel(QStringLiteral("Check"), QStringLiteral("title")), subtitle }
                          .spacing(4)
                          .emerge()),
            m_checkedAt,
            m_checkSpinner,
            m_check,
            m_fixAll,
        }
            .spacing(10),
    }
        .margins(28, 24, 28, 14)
        .attachTo(header);

    // The cases of the body.
    Column {
        wrapped(makeLabel(
            QStringLiteral("Create the base app first. The check needs the app and the API on disk."),
            QStringLiteral("soft"))),
        Stretch {},
    }
        .margins(28, 8, 28, 28)
        .attachTo(m_notScaffolded);
    Column {
        wrapped(
            makeLabel(QStringLiteral(
                          "Not checked yet. The app is checked after every accepted AI edit and every save."),
                QStringLiteral("soft"))),
        Space { 12 },
        Row { m_checkNow, Stretch {} },
        Stretch {},
    }
        .margins(28, 8, 28, 28)
        .attachTo(m_notChecked);

    // Builds one tool card and records its pulse in m_lanePulses, so updateChecking can switch
    // every lane together.
    auto lane = [this](const QString& icon, const QString& title, const QString& subtitle) {
        auto* card = new StudioCard;
        auto* pulse = new PulseIcon(icon, 20);
        m_lanePulses.append(pulse);
        Row { pulse,
            Column {
                makeLabel(title, QStringLiteral("strong")), makeLabel(subtitle, QStringLiteral("muted")) }
                .spacing(2),
            Stretch {} }
            .spacing(12)
            .attachTo(card);
        return card;
    };
    auto* animation = new QWidget;
    animation->setMaximumWidth(560);
    m_checkingStatus->setObjectName(QStringLiteral("checkingStatus"));
    m_checkingCounter->setObjectName(QStringLiteral("checkingCounter"));
    Column {
        makeLabel(QStringLiteral("Checking your app"), QStringLiteral("heading")),
        m_checkingStatus,
        Space { 10 },
        lane(QStringLiteral("code"), QStringLiteral("Flutter app"), QStringLiteral("flutter analyze")),
        lane(QStringLiteral("storage"), QStringLiteral("API"), QStringLiteral("Routes loaded in Node")),
        Space { 6 },
        m_checkingCounter,
    }
        .spacing(8)
        .attachTo(animation);
    // 40 pixels of room on top, with the animation column centred between stretches.
    Column { Space { 40 }, Row { Stretch {}, animation, Stretch {} }, Stretch {} }.margins(28).attachTo(
        m_checking);

    m_resultsLayout->setContentsMargins(28, 8, 28, 28);
    m_resultsLayout->setSpacing(14);
    auto* resultsScroll = makeVerticalScroll(m_results);

    // The page order must match the Body enum, because refresh uses int(m_body) as the stack
    // index.
    m_stack->addWidget(m_notScaffolded);
    m_stack->addWidget(resultsScroll);
    m_stack->addWidget(m_checking);
    m_stack->addWidget(m_notChecked);

    Column { header, m_progressLine, stretched(m_stack) }.attachTo(this);

    // The lambda captures only this, and the coroutine receives the QPointer as a parameter, so
    // the detached task tests whether the workspace still exists before awaiting.
    const auto checkNow = [this] {
        detach([](QPointer<WorkspaceController> workspace) -> QCoro::Task<> {
            if (workspace)
                co_await workspace->checkForErrors(false);
        }(m_workspace));
    };
    connect(m_check, &QPushButton::clicked, this, checkNow);
    connect(m_checkNow, &QPushButton::clicked, this, checkNow);
    // Reads the current result at click time, so a newer result than the one drawn is the one
    // fixed.
    connect(m_fixAll, &QPushButton::clicked, this, [this] {
        if (m_workspace && m_workspace->buildErrors())
            detach(m_workspace->fixWithAi(*m_workspace->buildErrors()));
    });
    connect(&workspace.check(), &CheckState::changed, this, &CheckView::scheduleRefresh);
    connect(&workspace, &WorkspaceController::busyChanged, this, &CheckView::scheduleRefresh);
    connect(&workspace, &WorkspaceController::revisionChanged, this, &CheckView::scheduleRefresh);
    // One direct refresh, so the first frame is right before any signal arrives.
    refresh();
}

CheckView::~CheckView() = default;

bool CheckView::progressLineShown() const
{
    return !m_progressLine->isHidden();
}

QString CheckView::appVerdict() const
{
    return m_appSummary ? m_appSummary->verdict->text() : QString();
}

QString CheckView::apiVerdict() const
{
    return m_apiSummary ? m_apiSummary->verdict->text() : QString();
}

QString CheckView::checkingStatus() const
{
    return m_checkingStatus->text();
}

QString CheckView::checkingCounter() const
{
    return m_checkingCounter->text();
}

// Counts errors and takes the rest as warnings: 3 errors and 1 warning give "3 errors, 1 warning".
// With no problems for this tool, the log text appears only if the whole result has errors but no
// placed problems. Otherwise it is "No problems", even when the other tool has problems.
QString CheckView::verdictOf(const QList<Problem>& problems, const BuildErrors& result)
{
    qsizetype errors = 0;
    for (const Problem& problem : problems)
        errors += problem.isError ? 1 : 0;
    const qsizetype warnings = problems.size() - errors;
    if (errors > 0)
        return plural(errors, QStringLiteral("error"))
            + (warnings > 0 ? QStringLiteral(", ") + plural(warnings, QStringLiteral("warning")) : QString());
    if (warnings > 0)
        return plural(warnings, QStringLiteral("warning"));
    if (result.problems.isEmpty() && result.hasErrors())
        return QStringLiteral("See the log below");
    return QStringLiteral("No problems");
}

void CheckView::refresh()
{
    // With the workspace gone, the screen stays as last drawn.
    if (!m_workspace)
        return;
    WorkspaceController& workspace = *m_workspace;
    const bool scaffolded = workspace.project().scaffolded;
    const bool running = workspace.check().running();
    const bool busy = workspace.isBusy();
    const std::optional<BuildErrors>& result = workspace.buildErrors();

    // The header.
    const std::optional<Timestamp>& at = workspace.checkedAt();
    // Shown only with both a result and a time; the text is still kept current while hidden.
    m_checkedAt->setVisible(result && at);
    if (at)
        m_checkedAt->setText(
            QStringLiteral("Checked at ") + at->toLocalDateTime().toString(QStringLiteral("HH:mm")));
    m_check->setText(running ? QStringLiteral("Checking…") : QStringLiteral("Check again"));
    m_check->setIcon(running ? QIcon() : StudioIcons::icon(QStringLiteral("restart")));
    // Checking needs the app on disk and no other work in progress.
    m_check->setEnabled(!busy && scaffolded);
    m_checkSpinner->setVisible(running);
    // Counts the result's files the workspace can fix. Three files with two fixable give "Fix all
    // with AI (2 files)", one gives "Fix with AI", and zero hides the button.
    qsizetype fixable = 0;
    if (result) {
        for (const QString& file : result->files)
            fixable += workspace.isFixable(file) ? 1 : 0;
    }
    m_fixAll->setVisible(fixable > 0);
    m_fixAll->setText(fixable == 1 ? QStringLiteral("Fix with AI")
                                   : QStringLiteral("Fix all with AI (%1 files)").arg(fixable));
    m_fixAll->setEnabled(!busy);
    // Without a result, the checking page shows the progress instead, so the line appears only
    // over old results.
    m_progressLine->setVisible(running && result);

    // The body: the first case that applies.
    m_body = !scaffolded ? Body::notScaffolded
        : result         ? Body::results
        : running        ? Body::checking
                         : Body::notChecked;
    m_stack->setCurrentIndex(int(m_body));
    m_checkNow->setEnabled(!busy);
    if (result) {
        // Rebuild when nothing was shown, the result differs, or the revision moved (page
        // ownership of files may have changed); otherwise the cards stay and only their state
        // changes below.
        if (!m_shownResult || *m_shownResult != *result || m_shownRevision != workspace.revision())
            rebuildResults(*result);
        // Runs on every refresh so the verdicts follow the running state without a rebuild.
        updateSummaries(*result, running);
        for (QPushButton* fix : std::as_const(m_pageFixButtons))
            fix->setEnabled(!busy);
    }

    // Resets the ticks only on the rising edge of running; m_wasRunning holds the previous value.
    // startTicking does nothing while an earlier loop is still alive.
    if (running && !m_wasRunning) {
        m_ticks = 0;
        startTicking();
    }
    m_wasRunning = running;
    // Called every time, so right after a reset the counter shows "Starting…".
    updateChecking();
}

void CheckView::rebuildResults(const BuildErrors& result)
{
    // Only called from refresh after the workspace pointer was checked.
    WorkspaceController& workspace = *m_workspace;
    m_shownResult = result;
    m_shownRevision = workspace.revision();
    // The layout is cleared first, which deletes the summary cards. The Summary structs only point
    // at them, so deleting the structs afterwards frees nothing twice. The reset pointers make the
    // accessors return null until rebuilt.
    clearLayout(m_resultsLayout);
    delete m_appSummary;
    delete m_apiSummary;
    m_cleanCard = nullptr;
    m_logCard = nullptr;
    m_logBox = nullptr;
    m_pageGroups.clear();
    m_pageFixButtons.clear();
    m_shared = nullptr;

    m_appSummary = new Summary(
        QStringLiteral("Flutter app"), QStringLiteral("flutter analyze"), QStringLiteral("code"));
    m_apiSummary = new Summary(
        QStringLiteral("API"), QStringLiteral("Every route loaded in Node"), QStringLiteral("storage"));
    m_resultsLayout->addLayout(
        Row { stretched(m_appSummary->card), stretched(m_apiSummary->card) }.spacing(14).build());

    // With no placed problems, exactly one card is shown: clean when the result has no errors,
    // else the raw log.
    if (result.problems.isEmpty()) {
        if (!result.hasErrors()) {
            auto* card = new StudioCard;
            card->setObjectName(QStringLiteral("checkClean"));
            auto* icon = new QLabel;
            icon->setPixmap(
                StudioIcons::pixmap(QStringLiteral("check-circle"), StudioPalette::current().success, 20));
            Row { icon,
                wrapped(makeLabel(
                    QStringLiteral("No problems. flutter analyze is clean and every API route loads."))),
                Stretch {} }
                .spacing(10)
                .attachTo(card);
            m_cleanCard = card;
        } else {
            auto* card = new StudioCard;
            card->setObjectName(QStringLiteral("checkLog"));
            m_logBox = new QPlainTextEdit;
            m_logBox->setObjectName(QStringLiteral("checkLogText"));
            m_logBox->setReadOnly(true);
            m_logBox->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            m_logBox->setFont(AppTheme::monospaceFont(12));
            m_logBox->setLineWrapMode(QPlainTextEdit::NoWrap);
            m_logBox->setPlainText(result.log);
            // Newline count plus 2 lines, times the line spacing, plus 16, capped. At a spacing of
            // 15, 3 newlines give 5 * 15 + 16 = 91; 40 newlines give 646, capped to 360.
            const int lines = int(result.log.count(QLatin1Char('\n'))) + 2;
            m_logBox->setFixedHeight(
                std::min(kLogMaxHeight, lines * m_logBox->fontMetrics().lineSpacing() + 16));
            Column { wrapped(
                         makeLabel(QStringLiteral("The check failed, but not on a line Velmora could place"),
                             QStringLiteral("strong"))),
                m_logBox }
                .spacing(10)
                .attachTo(card);
            m_logCard = card;
        }
        m_resultsLayout->addWidget(m_cleanCard ? m_cleanCard : m_logCard);
        m_resultsLayout->addStretch(1);
        return;
    }

    // Problems by the page that owns their file, in page order; the rest in shared files.
    QHash<QString, QList<Problem>> byPage;
    // Caches ownerOf per file, so a file with many problems is looked up once; a null owner sends
    // its problems to the shared list.
    QHash<QString, const PageSpec*> owners;
    QList<Problem> shared;
    for (const Problem& problem : result.problems) {
        auto owner = owners.find(problem.file);
        if (owner == owners.end())
            owner = owners.insert(problem.file, workspace.ownerOf(problem.file));
        if (*owner)
            byPage[(*owner)->id].append(problem);
        else
            shared.append(problem);
    }
    QSet<QString> errorFiles(result.files.cbegin(), result.files.cend());
    // Walks the code pages so the groups follow page order; pages without problems get no card.
    for (const PageSpec* page : workspace.project().codePages()) {
        const auto problems = byPage.constFind(page->id);
        if (problems == byPage.cend())
            continue;
        PageProblemGroup::Content content;
        // The sign-in page is shown as "Authentication" with no route.
        content.title = page->isSignIn() ? QStringLiteral("Authentication") : page->title;
        content.route = page->isSignIn() ? QString() : page->route;
        content.problems = *problems;
        // Only error files, each once. A page with warnings only gets no fix.
        QStringList files;
        for (const Problem& problem : *problems) {
            if (problem.isError && !files.contains(problem.file))
                files.append(problem.file);
        }
        content.fixable = !files.isEmpty();
        content.fixing = workspace.isBusy();
        auto* card = new StudioCard;
        auto* group = new PageProblemGroup(content, card);
        Column { group }.attachTo(card);
        // The id is copied so the lambda holds no page pointer.
        const QString id = page->id;
        connect(group, &PageProblemGroup::openPageRequested, this, [this, id] {
            if (m_workspace)
                m_workspace->selectPage(id);
        });
        connect(group, &PageProblemGroup::problemOpened, this, [this](const Problem& problem) {
            if (m_workspace)
                m_workspace->openProblem(problem);
        });
        // The files are captured by value, and the result is read at click time; the fix is
        // limited to this page's error files.
        connect(group, &PageProblemGroup::fixRequested, this, [this, files] {
            if (m_workspace && m_workspace->buildErrors())
                detach(m_workspace->fixWithAi(*m_workspace->buildErrors(), files));
        });
        // Collected so refresh can enable or disable them in place without a rebuild.
        if (group->fixButton())
            m_pageFixButtons.append(group->fixButton());
        m_pageGroups.append(group);
        m_resultsLayout->addWidget(card);
    }
    if (!shared.isEmpty()) {
        auto* card = new StudioCard;
        // Shared files are the templates': their rows open nothing.
        m_shared = new SharedProblemGroup(shared, card);
        Column { m_shared }.attachTo(card);
        m_resultsLayout->addWidget(card);
    }
    // Keeps the cards at the top when they are shorter than the view.
    m_resultsLayout->addStretch(1);
}

void CheckView::updateSummaries(const BuildErrors& result, bool running)
{
    // Split by extension: .dart to the app card, .js to the API card; other files count on
    // neither.
    QList<Problem> app;
    QList<Problem> api;
    for (const Problem& problem : result.problems) {
        if (problem.file.endsWith(QLatin1String(".dart")))
            app.append(problem);
        else if (problem.file.endsWith(QLatin1String(".js")))
            api.append(problem);
    }
    const auto update = [&result, running](Summary* summary, const QList<Problem>& problems) {
        summary->pulse->setPulsing(running);
        if (running) {
            summary->verdict->setText(QStringLiteral("Checking…"));
            setTone(summary->verdict, QStringLiteral("soft"));
            return;
        }
        // verdictOf receives the whole result, so a result with errors but no placed problems
        // shows "See the log below" on both cards.
        const QString verdict = verdictOf(problems, result);
        summary->verdict->setText(verdict);
        const bool errors
            = std::any_of(problems.cbegin(), problems.cend(), [](const Problem& p) { return p.isError; });
        // Error if any problem is an error; warning for warnings only or the log verdict; success
        // otherwise. Zero errors and two warnings give the warning tone.
        setTone(summary->verdict,
            errors ? QStringLiteral("error")
                : !problems.isEmpty() || verdict == QLatin1String("See the log below")
                ? QStringLiteral("warning")
                : QStringLiteral("success"));
    };
    update(m_appSummary, app);
    update(m_apiSummary, api);
}

void CheckView::updateChecking()
{
    // Reads running fresh, since this also runs from the tick loop, outside refresh.
    const bool running = m_workspace && m_workspace->check().running();
    const QStringList& lines = statusLines();
    m_checkingStatus->setText(lines.at((m_ticks / kTicksPerLine) % lines.size()) + QStringLiteral("…"));
    // Five ticks give "5s so far…", one tick per kTick second.
    m_checkingCounter->setText(m_ticks == 0
            ? QStringLiteral("Starting…")
            : QStringLiteral("%1s so far. The first check on a project can take a minute.").arg(m_ticks));
    for (PulseIcon* pulse : std::as_const(m_lanePulses))
        pulse->setPulsing(running);
}

void CheckView::startTicking()
{
    // Keeps to one loop; a rising edge seen while a loop still runs reuses it.
    if (m_ticking)
        return;
    m_ticking = true;
    detach(tickLoop());
}

QCoro::Task<> CheckView::tickLoop()
{
    // The view may be destroyed during the await, so every access after it goes through the
    // QPointer.
    QPointer<CheckView> self(this);
    while (self && self->m_workspace && self->m_workspace->check().running()) {
        // The delay is fetched from the workspace on each round, so a replaced Delay takes effect.
        const Delay delay = self->m_workspace->delay();
        co_await delay(kTick);
        // A check that ended during the wait adds no tick.
        if (!self || !self->m_workspace || !self->m_workspace->check().running())
            break;
        ++self->m_ticks;
        self->updateChecking();
    }
    // Clears the flag so the next run can start a fresh loop.
    if (self)
        self->m_ticking = false;
}

} // namespace Velmora
