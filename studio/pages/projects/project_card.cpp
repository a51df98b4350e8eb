/*
 * Builds one project's card and lays the recent project cards out in a grid whose height follows
 * its width. The card turns taps, "Continue" and its menu actions into signals, and shows an
 * opening state when told to. The grid owns its cards and positions each one by hand on every add
 * and resize. It answers heightForWidth so the layout around it gives it just the rows it needs.
 */
#include "pages/projects/project_card.h"

#include "controllers/projects_screen_controller.h"
#include "pages/projects/project_widgets.h"
#include "themes/studio_icons.h"
#include "widgets/layouting.h"
#include "widgets/studio/indicators.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace Velmora {

using namespace Layouting;

// --- ProjectCard ---

ProjectCard::ProjectCard(const VelmoraProject& project, QWidget* parent)
    : StudioCard(parent)
    , m_project(project)
    , m_actions(makeIconButton(QStringLiteral("more"), QStringLiteral("Project actions"), 28))
    , m_stageBar(new StageSegments)
    , m_stage(makeLabel(QString(), QStringLiteral("soft")))
    , m_continue(makeButton(QStringLiteral("Continue"), QStringLiteral("filled")))
    , m_spinner(new Spinner(14))
{
    setObjectName(QStringLiteral("projectCard"));
    setPadding(18);
    // Ignored width lets the grid set any card width. Fixed height keeps each card at its size
    // hint, which the grid uses as the row height.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    auto* name = new ElidedLabel(project.name, QStringLiteral("heading"));
    name->setObjectName(QStringLiteral("projectName"));
    auto* line = makeLabel(projectCardLine(project), QStringLiteral("muted"));
    // The stage is read once here, so the bar and text do not follow later changes to the project.
    const ProjectStage stage = projectStage(project);
    m_stageBar->setIndex(stage.index);
    m_stage->setText(stage.text);
    m_stage->setObjectName(QStringLiteral("projectStage"));
    auto* edited = makeLabel(projectEditedText(project), QStringLiteral("faint"));
    edited->setObjectName(QStringLiteral("projectEdited"));
    m_continue->setObjectName(QStringLiteral("continueProject"));
    m_actions->setObjectName(QStringLiteral("projectActions"));
    m_spinner->hide();

    auto* menu = new QMenu(m_actions);
    QAction* openFolder = menu->addAction(
        StudioIcons::icon(QStringLiteral("folder")), QStringLiteral("Open the project folder"));
    QAction* remove = menu->addAction(StudioIcons::icon(QStringLiteral("close"), QStringLiteral("error")),
        QStringLiteral("Delete project"));
    m_actions->setMenu(menu);
    // InstantPopup opens the menu on any press, so the button has no click action of its own.
    m_actions->setPopupMode(QToolButton::InstantPopup);

    Column {
        Row { stretched(name), m_actions }.spacing(8),
        Space { 2 },
        line,
        Space { 16 },
        m_stageBar,
        Space { 8 },
        m_stage,
        Space { 16 },
        Row { edited, Stretch {}, m_spinner, m_continue }.spacing(8),
    }
        .attachTo(this);

    connect(openFolder, &QAction::triggered, this, &ProjectCard::openFolderRequested);
    connect(remove, &QAction::triggered, this, &ProjectCard::deleteRequested);
    connect(m_continue, &QPushButton::clicked, this, &ProjectCard::openRequested);
    // A tap on the card body and a click on "Continue" both end in openRequested.
    setOnTap([this] { Q_EMIT openRequested(); });
}

void ProjectCard::setOpening(bool opening)
{
    // Setting the state it already has does nothing.
    if (m_opening == opening)
        return;
    m_opening = opening;
    m_continue->setText(opening ? QStringLiteral("Opening…") : QStringLiteral("Continue"));
    m_continue->setEnabled(!opening);
    m_spinner->setVisible(opening);
}

// --- ProjectGrid ---

ProjectGrid::ProjectGrid(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // With height-for-width on, the layout can ask heightForWidth and give the grid only as much
    // height as its rows take.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ProjectGrid::addCard(ProjectCard* card)
{
    // Reparenting gives the grid ownership, which clear relies on when it deletes the cards.
    card->setParent(this);
    m_cards.append(card);
    card->show();
    updateGeometry();
    place();
}

void ProjectGrid::clear()
{
    qDeleteAll(m_cards);
    m_cards.clear();
    updateGeometry();
}

int ProjectGrid::rowHeight() const
{
    // Every card is taken to be as tall as the first card's size hint.
    return m_cards.isEmpty() ? 0 : m_cards.first()->sizeHint().height();
}

int ProjectGrid::heightForWidth(int width) const
{
    if (m_cards.isEmpty())
        return 0;
    const int perRow = perRowFor(width);
    // Rounds up: 5 cards at 3 per row give (5 + 2) / 3 = 2 rows, so 2 row heights plus one
    // 14-pixel gap.
    const int rows = int((m_cards.size() + perRow - 1) / perRow);
    return rows * rowHeight() + (rows - 1) * kGap;
}

QSize ProjectGrid::sizeHint() const
{
    // Three 320-pixel cards with two gaps: 960 + 28 = 988. That is at least kWideFrom, so the
    // hint's height is counted at three per row.
    const int width = 3 * 320 + 2 * kGap;
    return QSize(width, heightForWidth(width));
}

QSize ProjectGrid::minimumSizeHint() const
{
    // A zero minimum lets the grid shrink to any width; the cards then narrow through
    // cardWidthFor.
    return QSize(0, 0);
}

void ProjectGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void ProjectGrid::place()
{
    const int perRow = perRowFor(width());
    const int cardWidth = cardWidthFor(width());
    const int height = rowHeight();
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        const int row = int(i / perRow);
        const int column = int(i % perRow);
        // E.g. width 988: three per row, each (988 − 28) / 3 = 320 wide, so the fifth card (i = 4)
        // goes to row 1, column 1, at x 334 and y rowHeight + 14.
        m_cards[i]->setGeometry(column * (cardWidth + kGap), row * (height + kGap), cardWidth, height);
    }
}

} // namespace Velmora
