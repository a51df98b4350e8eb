/*
 * Shows the workspace's current build run as a badge, a heading, a step counter with elapsed time,
 * a progress bar and a card of step rows, followed by either a tip panel while the run goes on or
 * failure details with Close and Try again. refresh takes the run from WorkspaceController, turns
 * it into a RunView with describeRun, and showView writes that view into the widgets. fillSteps
 * and fillDetails compare the view with what they last showed, so unchanged parts are not rebuilt.
 * While a run goes on and has not failed, one detached tickLoop raises m_ticks every kTick and
 * refreshes. m_ticking keeps a second loop from starting.
 */
#include "pages/workspace/build_progress.h"

#include "controllers/workspace_controller.h"
#include "core/detach.h"
#include "pages/workspace/flow_layout.h"
#include "pages/workspace/page_chip.h"
#include "pages/workspace/progress_widgets.h"
#include "themes/app_theme.h"
#include "themes/studio_icons.h"
#include "themes/studio_palette.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/indicators.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace Velmora {

using namespace Layouting;

namespace {

// The square that centres a step's symbol; the symbols are 18 or 20 pixels, so they fit inside it.
constexpr int kMarkBox = 22;
// The tallest the failure details box grows, in pixels; longer text scrolls inside it.
constexpr int kDetailsMaxHeight = 260;

// Returns a copy of base, so the label's other font settings are kept.
QFont pixelFont(const QFont& base, int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

/// One row of the step list; the active one sits on an accent panel.
class StepRow : public QWidget {
public:
    // The object name joins "runStep:" with the step's enum name, so each row can be found by its
    // step. Waiting steps get an 18-pixel mark (not-started or waiting), active steps get a
    // spinner, and done or failed steps get a 20-pixel mark.
    explicit StepRow(const RunStepRow& row)
        : m_row(row)
        , m_highlighted(row.highlighted)
    {
        setObjectName(QStringLiteral("runStep:") + enumName(row.step));
        auto* mark = new QWidget;
        mark->setFixedSize(kMarkBox, kMarkBox);
        QWidget* symbol = nullptr;
        switch (row.state) {
        case RunStepState::waiting:
            symbol = new RunMark(row.notStarted ? RunMark::Kind::notStarted : RunMark::Kind::waiting, 18);
            break;
        case RunStepState::active:
            symbol = new Spinner(18);
            break;
        case RunStepState::done:
            symbol = new RunMark(RunMark::Kind::done, 20);
            break;
        case RunStepState::failed:
            symbol = new RunMark(RunMark::Kind::failed, 20);
            break;
        }
        // The stretches on both sides centre the symbol across the mark box.
        Row { Stretch {}, symbol, Stretch {} }.attachTo(mark);

        // Waiting rows use dimmer roles and a lighter weight: "muted" and Medium for the label,
        // "faint" for the description, where the other states use "strong", DemiBold and "muted".
        const bool waiting = row.state == RunStepState::waiting;
        auto* label = makeLabel(row.label, waiting ? QStringLiteral("muted") : QStringLiteral("strong"));
        label->setObjectName(QStringLiteral("runStepLabel"));
        label->setFont(pixelFont(label->font(), 14, waiting ? QFont::Medium : QFont::DemiBold));
        auto* description
            = makeLabel(row.description, waiting ? QStringLiteral("faint") : QStringLiteral("muted"));
        description->setWordWrap(true);
        description->setFont(pixelFont(description->font(), 12));

        auto* heading = new QHBoxLayout;
        heading->setContentsMargins(0, 0, 0, 0);
        heading->setSpacing(8);
        heading->addWidget(label);
        heading->addStretch(1);
        if (row.notStarted) {
            auto* note = makeLabel(QStringLiteral("Not started"), QStringLiteral("faint"));
            note->setObjectName(QStringLiteral("runStepNote"));
            note->setFont(pixelFont(note->font(), 12, QFont::Medium));
            heading->addWidget(note);
        }
        // The count sits at the right after the stretch and is kept in m_count, so updateTo can
        // rewrite it without rebuilding the row.
        if (!row.pagesCount.isEmpty()) {
            auto* count = makeLabel(row.pagesCount, QStringLiteral("soft"));
            count->setObjectName(QStringLiteral("runPagesCount"));
            count->setFont(AppTheme::monospaceFont(12));
            heading->addWidget(count);
            m_count = count;
        }

        auto* text = new QVBoxLayout;
        text->setContentsMargins(0, 1, 0, 0);
        text->setSpacing(3);
        text->addLayout(heading);
        text->addWidget(description);
        // m_chips keeps the chips in the same order as row.chips, so updateTo can pair them by
        // index.
        if (!row.chips.isEmpty()) {
            auto* chips = new QWidget;
            chips->setObjectName(QStringLiteral("runPageChips"));
            auto* flow = new FlowLayout(6, 6, chips);
            for (const RunPageChip& chip : row.chips) {
                auto* pageChip = new PageChip(chip.title, chip.status);
                flow->addWidget(pageChip);
                m_chips.append(pageChip);
            }
            text->addSpacing(7);
            text->addWidget(chips);
        }

        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 12, 16, 12);
        layout->setSpacing(12);
        // Top alignment keeps the mark level with the heading when the description wraps onto more
        // lines.
        layout->addWidget(mark, 0, Qt::AlignTop);
        layout->addLayout(text, 1);
    }

    /// Brings the row to `row` in place when only its page count and its pages' statuses
    /// changed (what writing many pages changes, page after page); false when it must be made
    /// again.
    bool updateTo(const RunStepRow& row)
    {
        // shape is the new row with the old page count and the old chips, so the equality check
        // below compares everything except those. The count label must also match: a label with an
        // empty new count, or no label with a non-empty new count, returns false. For example,
        // "3/5" becoming "4/5" with the same chip titles and one changed status rewrites the text
        // and that chip and returns true. A changed chip title or chip count returns false.
        RunStepRow shape = row;
        shape.pagesCount = m_row.pagesCount;
        if (shape.chips.size() != m_row.chips.size() || bool(m_count) == row.pagesCount.isEmpty())
            return false;
        for (qsizetype i = 0; i < shape.chips.size(); ++i)
            shape.chips[i] = m_row.chips[i];
        if (!(shape == m_row))
            return false;
        // Chip titles are compared on their own, because the copy above hid them along with the
        // statuses.
        for (qsizetype i = 0; i < row.chips.size(); ++i) {
            if (row.chips[i].title != m_row.chips[i].title)
                return false;
        }
        if (m_count)
            m_count->setText(row.pagesCount);
        for (qsizetype i = 0; i < row.chips.size(); ++i)
            m_chips[i]->setStatus(row.chips[i].status);
        // m_row is what the next updateTo compares against, so it must hold the row just applied.
        m_row = row;
        return true;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Only highlighted rows get the panel; the others paint nothing and show their parent's
        // background.
        if (!m_highlighted)
            return;
        const StudioPalette& palette = StudioPalette::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette.accentBorder, 1));
        painter.setBrush(palette.accentPanel);
        // The half-pixel inset keeps the 1-pixel border on whole pixels and inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    RunStepRow m_row;
    QLabel* m_count = nullptr;
    QList<PageChip*> m_chips;
    bool m_highlighted;
};

/// The failure details: selectable monospaced text in a red-bordered box that grows with its
/// content up to a limit and scrolls beyond it.
class FailureDetails : public QTextEdit {
public:
    // Read-only, yet selectable by mouse and keyboard. The horizontal scroll bar is off, so long
    // unbroken text wraps anywhere. The Fixed vertical policy lets fitHeight alone set the height.
    FailureDetails()
    {
        setObjectName(QStringLiteral("runFailureDetails"));
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFont(AppTheme::monospaceFont(12));
        document()->setDocumentMargin(14);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        restyle();
        connect(&PaletteNotifier::instance(), &PaletteNotifier::changed, this, [this] { restyle(); });
    }

    // Each detail with a title shows that title in bold text colour and then its text in textSoft.
    // A detail without a title shows its text in the error colour. The first paragraph has no top
    // margin and later ones have 14 pixels. For [{title "Build", text "x"}, {no title, text "y"}]
    // the result is a bold "Build" at 0, then "x" at 0, then a red "y" at 14. Escaping with
    // pre-wrap keeps the text's own spaces and line breaks.
    void setDetails(const QList<RunFailureDetail>& details)
    {
        const StudioPalette& palette = StudioPalette::current();
        QString html;
        for (qsizetype i = 0; i < details.size(); ++i) {
            const RunFailureDetail& detail = details[i];
            const QString top = i == 0 ? QStringLiteral("0") : QStringLiteral("14");
            if (!detail.title.isEmpty())
                html += QStringLiteral(
                    "<p style=\"margin-top:%1px; margin-bottom:3px; font-weight:700; color:%2\">%3</p>")
                            .arg(top, palette.text.name(), detail.title.toHtmlEscaped());
            const QColor color = detail.title.isEmpty() ? palette.error : palette.textSoft;
            html += QStringLiteral(
                "<p style=\"margin-top:%1px; margin-bottom:0; white-space:pre-wrap; color:%2\">%3</p>")
                        .arg(detail.title.isEmpty() ? top : QStringLiteral("0"), color.name(),
                            detail.text.toHtmlEscaped());
        }
        setHtml(html);
        fitHeight();
    }

protected:
    // The height is refitted only when the width changes, since only that rewraps the text.
    // Resizes that change only the height do not refit again.
    void resizeEvent(QResizeEvent* event) override
    {
        QTextEdit::resizeEvent(event);
        if (width() != m_fittedWidth)
            fitHeight();
    }

private:
    // Colours come from the palette when this runs, so the constructor connects it to palette
    // changes.
    void restyle()
    {
        const StudioPalette& palette = StudioPalette::current();
        setStyleSheet(AppTheme::substituteColors(
            QStringLiteral("QTextEdit { background: $code; color: $textSoft; border: 1px solid $error; "
                           "border-radius: 10px; padding: 0; }"),
            palette));
    }

    // The text width is set to the viewport width so the document wraps as it will on screen. The
    // height is the document height rounded up plus both frame edges. For example, 180.4 with a
    // frame of 1 gives 183; 400 is cut to 260 and then scrolls.
    void fitHeight()
    {
        m_fittedWidth = width();
        document()->setTextWidth(viewport()->width());
        const int wanted = int(std::ceil(document()->size().height())) + 2 * frameWidth();
        setFixedHeight(std::min(wanted, kDetailsMaxHeight));
    }

    int m_fittedWidth = -1;
};

} // namespace

// Every child is made in the initializer list. m_details is held by its base type and cast back in
// fillDetails. The running panel and the failure panel both sit in the column, and showView shows
// only one of them.
BuildProgress::BuildProgress(WorkspaceController& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_content(new QWidget)
    , m_badge(new ProgressBadge)
    , m_heading(makeLabel(QString(), QStringLiteral("title")))
    , m_subheading(makeLabel(QString(), QStringLiteral("muted")))
    , m_counter(makeLabel(QString(), QStringLiteral("muted")))
    , m_clockIcon(new QLabel)
    , m_elapsed(makeLabel(QString(), QStringLiteral("muted")))
    , m_bar(new RunProgressBar)
    , m_steps(new StudioCard)
    , m_stepList(new QVBoxLayout)
    , m_running(new QWidget)
    , m_tipIcon(new QLabel)
    , m_tip(makeLabel(QString(), QStringLiteral("soft")))
    , m_note(makeLabel(QString(), QStringLiteral("faint")))
    , m_failure(new QWidget)
    , m_details(new FailureDetails)
    , m_close(makeButton(QStringLiteral("Close")))
    , m_retry(makeButton(QStringLiteral("Try again"), QStringLiteral("filled")))
{
    setObjectName(QStringLiteral("buildProgress"));
    m_heading->setObjectName(QStringLiteral("runHeading"));
    m_heading->setAlignment(Qt::AlignHCenter);
    m_heading->setWordWrap(true);
    m_subheading->setObjectName(QStringLiteral("runSubheading"));
    m_subheading->setAlignment(Qt::AlignHCenter);
    m_subheading->setWordWrap(true);
    m_subheading->setFont(pixelFont(m_subheading->font(), 14));
    m_counter->setObjectName(QStringLiteral("runStepCounter"));
    m_counter->setFont(pixelFont(m_counter->font(), 12, QFont::DemiBold));
    m_clockIcon->setFixedSize(14, 14);
    m_elapsed->setObjectName(QStringLiteral("runElapsed"));
    m_elapsed->setFont(AppTheme::monospaceFont(12));
    m_bar->setObjectName(QStringLiteral("runBar"));
    m_tip->setObjectName(QStringLiteral("runTip"));
    m_tip->setWordWrap(true);
    // Two lines of minimum height keep the tip card from jumping when tips of different lengths
    // replace each other.
    m_tip->setMinimumHeight(2 * m_tip->fontMetrics().lineSpacing());
    m_tip->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_tipIcon->setFixedSize(18, 18);
    m_note->setObjectName(QStringLiteral("runNote"));
    m_note->setAlignment(Qt::AlignHCenter);
    m_note->setFont(pixelFont(m_note->font(), 12));
    m_close->setObjectName(QStringLiteral("runClose"));
    m_retry->setObjectName(QStringLiteral("runRetry"));
    m_close->setMinimumWidth(88);

    m_stepList->setContentsMargins(0, 0, 0, 0);
    m_stepList->setSpacing(2);
    m_steps->setPadding(6);
    m_steps->setLayout(m_stepList);

    auto* tipCard = new StudioCard;
    tipCard->setColor("panel");
    tipCard->setPadding(14);
    Row { aligned(m_tipIcon, Qt::AlignTop), stretched(m_tip) }.spacing(12).attachTo(tipCard);
    Column { tipCard, Space { 14 }, m_note }.attachTo(m_running);

    Column {
        m_details,
        Space { 16 },
        Row { Stretch {}, m_close, m_retry }.spacing(10),
    }
        .attachTo(m_failure);

    Column {
        aligned(m_badge, Qt::AlignHCenter),
        Space { 20 },
        m_heading,
        Space { 6 },
        m_subheading,
        Space { 30 },
        Row { m_counter, Stretch {}, m_clockIcon, m_elapsed }.spacing(6),
        Space { 10 },
        m_bar,
        Space { 22 },
        m_steps,
        Space { 18 },
        m_running,
        m_failure,
    }
        .attachTo(m_content);
    // The content is capped at kMaxWidth and centred between stretches inside a scroll area with
    // fixed margins.
    m_content->setMaximumWidth(kMaxWidth);

    auto* centred = Column {
        Stretch {},
        Row { Stretch {}, stretched(m_content, 100), Stretch {} },
        Stretch {},
    }
                        .margins(32, 36, 32, 36)
                        .emerge();
    auto* scroll = makeVerticalScroll(centred);
    Column { scroll }.attachTo(this);

    // m_workspace is a QPointer, so the buttons do nothing once the controller is gone.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_workspace)
            m_workspace->dismissRun();
    });
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_workspace)
            detach(m_workspace->retryRun());
    });
    // m_shownRun is weak, so a run that has since ended compares as null and also counts as a
    // change.
    connect(&workspace, &WorkspaceController::runChanged, this, [this] {
        // A run that comes or goes shows at once; changes inside one are gathered.
        if (m_workspace && m_shownRun.lock() != m_workspace->run())
            refresh();
        else
            scheduleRefresh();
    });
    connect(&workspace, &WorkspaceController::busyChanged, this, &BuildProgress::scheduleRefresh);
    connect(&workspace, &WorkspaceController::revisionChanged, this, &BuildProgress::scheduleRefresh);
    connect(&PaletteNotifier::instance(), &PaletteNotifier::changed, this, &BuildProgress::updateIcons);
    updateIcons();
    // The first refresh shows any run that already exists when the widget is made.
    refresh();
}

BuildProgress::~BuildProgress() = default;

// Replaces the time source that describeRun uses for elapsed time, and shows the result at once.
void BuildProgress::setClock(std::function<Timestamp()> now)
{
    m_now = std::move(now);
    refresh();
}

// Deferred through m_refresh, so a burst of controller signals leads to fewer refreshes.
void BuildProgress::scheduleRefresh()
{
    m_refresh.schedule();
}

void BuildProgress::refresh()
{
    // With no run or no controller, the content is hidden and the cached view and run are dropped.
    const std::shared_ptr<BuildRun> run = m_workspace ? m_workspace->run() : nullptr;
    if (!run) {
        m_view.reset();
        m_shownRun.reset();
        m_content->hide();
        return;
    }
    // The run is told apart by pointer identity. Clearing the cached rows and details makes
    // fillSteps and fillDetails rebuild everything for the new run.
    if (m_shownRun.lock().get() != run.get()) {
        // A new run: its tips start from the first and its bar from where it is.
        m_shownRun = run;
        m_ticks = 0;
        m_bar->reset();
        m_shownRows.reset();
        m_shownDetails.reset();
    }
    // m_ticks goes into the view, so the tips and the bar can move on as ticks pass.
    m_view = describeRun(*run, m_workspace->project(), m_workspace->busy(), m_now(), m_ticks);
    showView(*m_view);
    m_content->show();
    // Called on every refresh; startTicking itself keeps it to one running loop.
    startTicking();
}

void BuildProgress::showView(const RunView& view)
{
    m_badge->setFailed(view.failed);
    m_badge->setIcon(view.badgeIcon);
    m_heading->setText(view.heading);
    m_subheading->setText(view.subheading);
    m_counter->setText(view.stepCounter.value_or(QString()));
    m_elapsed->setText(view.elapsed);
    m_bar->setDeterminate(view.determinate);
    m_bar->setFailed(view.failed);
    m_bar->setValue(view.shownProgress());
    fillSteps(view);

    m_running->setVisible(!view.failed);
    m_tip->setText(view.tip);
    m_note->setText(view.note);
    m_failure->setVisible(view.failed);
    if (view.failed) {
        fillDetails(view);
        // The details box hides when there is nothing to show, and Try again appears only when the
        // view allows a retry.
        m_details->setVisible(!view.details.isEmpty());
        m_retry->setVisible(view.canRetry);
        m_retry->setText(view.retryLabel);
    }
}

void BuildProgress::fillSteps(const RunView& view)
{
    // Rebuilt only when something in the list changed, so spinners keep turning smoothly.
    if (m_shownRows == view.rows)
        return;
    // Rows whose shape stayed are brought up to date in place; the others are made again.
    const bool sameSteps = m_shownRows && m_shownRows->size() == view.rows.size();
    // With a different step count, takeAt(0) runs until the layout is empty, deleting each row
    // widget and its layout item before every row is added again.
    if (!sameSteps) {
        while (QLayoutItem* item = m_stepList->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }
    for (qsizetype i = 0; i < view.rows.size(); ++i) {
        const RunStepRow& row = view.rows[i];
        if (sameSteps) {
            if ((*m_shownRows)[i] == row)
                continue;
            // The cast holds because this layout only ever receives StepRow widgets from this
            // method.
            auto* shown = static_cast<StepRow*>(m_stepList->itemAt(int(i))->widget());
            if (shown->updateTo(row))
                continue;
            auto* made = new StepRow(row);
            // replaceWidget keeps the new row at the old row's position in the list.
            m_stepList->replaceWidget(shown, made);
            delete shown;
            continue;
        }
        m_stepList->addWidget(new StepRow(row));
    }
    // Kept so the next call can skip work when the rows are unchanged and can compare them row by
    // row.
    m_shownRows = view.rows;
    m_steps->setVisible(!view.rows.isEmpty());
}

void BuildProgress::fillDetails(const RunView& view)
{
    // The same details are not set twice, so the text's selection and scroll position survive a
    // refresh.
    if (m_shownDetails == view.details)
        return;
    m_shownDetails = view.details;
    static_cast<FailureDetails*>(m_details)->setDetails(view.details);
}

void BuildProgress::updateIcons()
{
    const StudioPalette& palette = StudioPalette::current();
    // Pixmaps are made at the widget's device pixel ratio so they stay sharp on high-density
    // screens.
    const qreal ratio = devicePixelRatioF();
    m_clockIcon->setPixmap(StudioIcons::pixmap(QStringLiteral("clock"), palette.muted, 14, ratio));
    m_tipIcon->setPixmap(StudioIcons::pixmap(QStringLiteral("light-bulb"), palette.warning, 18, ratio));
    // The details HTML has the palette's colours built in, so it is rebuilt after a palette
    // change.
    m_shownDetails.reset();
    if (m_view && m_view->failed)
        fillDetails(*m_view);
}

// Ticks are wanted only while a run exists and has not failed; once it fails, the elapsed time and
// tips stop.
bool BuildProgress::wantsTicks() const
{
    if (!m_workspace)
        return false;
    const std::shared_ptr<BuildRun>& run = m_workspace->run();
    return run && !runFailed(*run);
}

void BuildProgress::startTicking()
{
    // m_ticking stops every refresh from starting another loop.
    if (m_ticking || !wantsTicks())
        return;
    m_ticking = true;
    detach(tickLoop());
}

QCoro::Task<> BuildProgress::tickLoop()
{
    // The QPointer notices if the widget is destroyed during the wait; the conditions are checked
    // again after each wait for the same reason.
    QPointer<BuildProgress> self(this);
    while (self && self->wantsTicks()) {
        // The wait comes from the controller on each pass, so the controller's delay decides how a
        // tick passes.
        const Delay delay = self->m_workspace->delay();
        co_await delay(kTick);
        if (!self || !self->wantsTicks())
            break;
        ++self->m_ticks;
        // This refresh calls startTicking, which returns at once because m_ticking is still set.
        self->refresh();
    }
    // Clearing the flag lets a later run start a new loop.
    if (self)
        self->m_ticking = false;
}

} // namespace Velmora
