#include "pages/workspace/problem_groups.h"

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

QLabel* countLabel(qsizetype count)
{
    QLabel* label = makeLabel(QString::number(count), QStringLiteral("muted"));
    label->setObjectName(QStringLiteral("problemCount"));
    return label;
}

QWidget* problemList(const QList<Problem>& problems, QList<QToolButton*>& rows, QObject* owner,
    const std::function<void(const Problem&)>& open)
{
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (const Problem& problem : problems) {
        QToolButton* row = makeProblemRow(problem);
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

QToolButton* makeProblemRow(const Problem& problem)
{
    auto* row = new QToolButton;
    row->setObjectName(QStringLiteral("problemRow"));
    row->setProperty("kind", QStringLiteral("text"));
    row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    row->setAutoRaise(true);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->setFixedHeight(28);
    row->setCursor(Qt::PointingHandCursor);
    row->setIcon(
        StudioIcons::icon(problem.isError ? QStringLiteral("error-circle") : QStringLiteral("warning"),
            problem.isError ? QStringLiteral("error") : QStringLiteral("warning")));
    // One line: the message first, where it is, cut when it does not fit.
    const QString text = problem.message.simplified() + QStringLiteral("  ·  ") + problemLocation(problem);
    row->setText(text);
    row->setToolTip(problem.message + QLatin1Char('\n') + problemLocation(problem));
    row->setAccessibleName(text);
    row->setMinimumWidth(1);
    return row;
}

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
    header->addWidget(countLabel(content.problems.size()));
    header->addStretch(1);
    header->addWidget(m_open);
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
        problemList(content.problems, m_rows, this,
            [this](const Problem& problem) { Q_EMIT problemOpened(problem); }),
    }
        .spacing(6)
        .attachTo(this);
}

SharedProblemGroup::SharedProblemGroup(const QList<Problem>& problems, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sharedProblemGroup"));
    auto* lock = new QLabel;
    lock->setPixmap(StudioIcons::pixmap(QStringLiteral("lock"), StudioPalette::current().muted, 16));
    auto* note = makeLabel(
        QStringLiteral("Written from templates. The AI only edits page files, so these have no Fix."),
        QStringLiteral("muted"));
    note->setWordWrap(true);
    Column {
        Row { lock, makeLabel(QStringLiteral("Shared files"), QStringLiteral("strong")),
            countLabel(problems.size()), Stretch {} }
            .spacing(8),
        note,
        problemList(
            problems, m_rows, this, [this](const Problem& problem) { Q_EMIT problemOpened(problem); }),
    }
        .spacing(6)
        .attachTo(this);
}

} // namespace Velmora
