/*
 * Builds the widgets that list the problems of a check: a row per problem, a coloured count tag,
 * and two group widgets that stack a header over those rows. problemList makes each row with
 * makeProblemRow, ties its click to a callback carrying that problem, and appends the row to the
 * caller's list, which is how each group fills the list its rows() returns. PageProblemGroup adds
 * a route tag, "Open page" and, when fixable, "Fix with AI", and turns their clicks into its own
 * signals. SharedProblemGroup shows a lock and a note instead and builds rows without chevrons.
 * problemLocation and problemPlace format where a problem is, with the full path or the last path
 * segment.
 */
#include "pages/workspace/problem_groups.h"

#include "themes/app_theme.h"
#include "themes/studio_icons.h"
#include "themes/studio_palette.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/tag.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace Velmora {

using namespace Layouting;

namespace {

/// The number of problems as a tag: red when any is an error, amber otherwise.
Tag* countTag(const QList<Problem>& problems)
{
    // An empty list has no errors, so it gets the amber tone and the count "0".
    const bool errors = std::any_of(
        problems.cbegin(), problems.cend(), [](const Problem& problem) { return problem.isError; });
    const StudioPalette& palette = StudioPalette::current();
    const QColor tone = errors ? palette.error : palette.warning;
    TagStyle style;
    style.text = tone;
    // The tone at 45% opacity for the border and 10% for the fill, with the number itself in the
    // full tone.
    style.border = withAlpha(tone, 0.45);
    style.fill = withAlpha(tone, 0.10);
    auto* tag = new Tag(QString::number(problems.size()), style);
    tag->setObjectName(QStringLiteral("problemCount"));
    return tag;
}

// Appends to rows without clearing it. The owner is the context of each connection, so the click
// handlers end with the owner; each handler holds its own copy of open and of its problem.
QWidget* problemList(const QList<Problem>& problems, QList<QToolButton*>& rows, QObject* owner,
    const std::function<void(const Problem&)>& open, bool opens)
{
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (const Problem& problem : problems) {
        QToolButton* row = makeProblemRow(problem, opens);
        // Every row emits open on click whatever opens says; opens only changes the row's look and
        // cursor.
        QObject::connect(row, &QToolButton::clicked, owner, [open, problem] { open(problem); });
        column->addWidget(row);
        rows.append(row);
    }
    return list;
}

} // namespace

QString problemLocation(const Problem& problem)
{
    QString location = problem.file;
    if (problem.line) {
        location += QLatin1Char(':') + QString::number(*problem.line);
        if (problem.column)
            location += QLatin1Char(':') + QString::number(*problem.column);
    }
    return location;
}

QString problemPlace(const Problem& problem)
{
    // Keeps the text after the last '/', or the whole name when there is none: "app/lib/x.dart"
    // becomes "x.dart".
    QString place = problem.file.section(QLatin1Char('/'), -1);
    if (problem.line) {
        place += QLatin1Char(':') + QString::number(*problem.line);
        if (problem.column)
            place += QLatin1Char(':') + QString::number(*problem.column);
    }
    return place;
}

QToolButton* makeProblemRow(const Problem& problem, bool opens)
{
    auto* row = new QToolButton;
    row->setObjectName(QStringLiteral("problemRow"));
    row->setProperty("kind", QStringLiteral("text"));
    row->setAutoRaise(true);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->setFixedHeight(28);
    if (opens)
        row->setCursor(Qt::PointingHandCursor);
    const StudioPalette& palette = StudioPalette::current();
    auto* mark = new QLabel;
    mark->setPixmap(
        StudioIcons::pixmap(problem.isError ? QStringLiteral("error-circle") : QStringLiteral("warning"),
            problem.isError ? palette.error : palette.warning, 16));
    // One line: the message, cut when it does not fit, then where it is in the monospaced face.
    auto* message = makeLabel(problem.message.simplified());
    message->setObjectName(QStringLiteral("problemMessage"));
    message->setMinimumWidth(1);
    // The Ignored horizontal policy and a minimum width of 1 let the layout squeeze the message
    // below its text width, so the place label keeps its full size.
    message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* place = makeLabel(problemPlace(problem), QStringLiteral("muted"));
    place->setObjectName(QStringLiteral("problemPlace"));
    place->setFont(AppTheme::monospaceFont(12));
    place->setToolTip(problemLocation(problem));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(8);
    layout->addWidget(mark);
    // Stretch 1 gives all spare width to the message.
    layout->addWidget(message, 1);
    layout->addWidget(place);
    if (opens) {
        auto* chevron = new QLabel;
        chevron->setPixmap(StudioIcons::pixmap(QStringLiteral("chevron-right"), palette.muted, 14));
        layout->addWidget(chevron);
    }
    // The mark, message and place labels let clicks through to the button underneath.
    for (QLabel* label : { mark, message, place })
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QString text = problem.message.simplified() + QStringLiteral("  ·  ") + problemLocation(problem);
    // The tooltip keeps the raw message, with any line breaks, and puts the full location on its
    // own line.
    row->setToolTip(problem.message + QLatin1Char('\n') + problemLocation(problem));
    row->setAccessibleName(text);
    // Lets the row shrink as far as its container does.
    row->setMinimumWidth(1);
    return row;
}

// The route tag appears only for a non-empty route. The fix button is made only when the content
// is fixable, so m_fix stays null otherwise, and it is disabled while a fix of the page runs.
PageProblemGroup::PageProblemGroup(const Content& content, QWidget* parent)
    : QWidget(parent)
    , m_open(makeButton(QStringLiteral("Open page"), QStringLiteral("text"), QStringLiteral("code")))
{
    setObjectName(QStringLiteral("pageProblemGroup"));
    auto* title = makeLabel(content.title, QStringLiteral("strong"));
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(title);
    if (!content.route.isEmpty()) {
        TagStyle monospace;
        monospace.monospace = true;
        header->addWidget(new Tag(content.route, monospace));
    }
    header->addWidget(countTag(content.problems));
    header->addStretch(1);
    header->addWidget(m_open);
    // The button's click is forwarded straight as this widget's signal.
    connect(m_open, &QPushButton::clicked, this, &PageProblemGroup::openPageRequested);
    if (content.fixable) {
        m_fix
            = makeButton(QStringLiteral("Fix with AI"), QStringLiteral("filled"), QStringLiteral("sparkle"));
        m_fix->setObjectName(QStringLiteral("fixWithAi"));
        m_fix->setEnabled(!content.fixing);
        connect(m_fix, &QPushButton::clicked, this, &PageProblemGroup::fixRequested);
        header->addWidget(m_fix);
    }
    Column {
        header,
        problemList(
            content.problems, m_rows, this, [this](const Problem& problem) { Q_EMIT problemOpened(problem); },
            true),
    }
        .spacing(6)
        .attachTo(this);
}

// Has no fix button. Its rows are built with opens false, so they show no chevron or hand cursor,
// but a click still emits problemOpened.
SharedProblemGroup::SharedProblemGroup(const QList<Problem>& problems, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sharedProblemGroup"));
    auto* lock = new QLabel;
    lock->setPixmap(StudioIcons::pixmap(QStringLiteral("lock"), StudioPalette::current().muted, 16));
    auto* note = makeLabel(
        QStringLiteral("Written from templates. The AI only edits page files, so these have no Fix."),
        QStringLiteral("muted"));
    // The note wraps, because the explanation is longer than the header row.
    note->setWordWrap(true);
    Column {
        Row { lock, makeLabel(QStringLiteral("Shared files"), QStringLiteral("strong")), countTag(problems),
            Stretch {} }
            .spacing(8),
        note,
        problemList(
            problems, m_rows, this, [this](const Problem& problem) { Q_EMIT problemOpened(problem); }, false),
    }
        .spacing(6)
        .attachTo(this);
}

} // namespace Velmora
