#include "pages/projects_page.h"

#include "controllers/projects_controller.h"
#include "routes.h"
#include "widgets/layouting.h"
#include "widgets/studio/appearance_button.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/indicators.h"
#include "widgets/studio/tag.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace Velmora {

using namespace Layouting;

ProjectsPage::ProjectsPage(ProjectsController& projects, ThemeController* theme, QWidget* parent)
    : QWidget(parent)
    , m_projects(projects)
    , m_list(new QVBoxLayout)
{
    setProperty("role", QStringLiteral("screen"));
    setAttribute(Qt::WA_StyledBackground);

    auto* bar = new PanelBar;
    bar->row()->addWidget(new AppLogo(26));
    bar->row()->addWidget(makeLabel(QStringLiteral("Velmora"), QStringLiteral("heading")));
    bar->row()->addStretch(1);
    if (theme)
        bar->row()->addWidget(new AppearanceButton(*theme));

    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(10);
    auto* column = Column {
        makeLabel(QStringLiteral("Your projects"), QStringLiteral("title")),
        Space { 6 },
        makeLabel(QStringLiteral("Pick up where you left off."), QStringLiteral("muted")),
        Space { 24 },
        new SectionLabel(QStringLiteral("Recent projects")),
        Space { 10 },
        m_list,
        Stretch {},
    }
                       .margins(32, 40, 32, 40)
                       .emerge();
    column->setMaximumWidth(1040);
    auto* centred = Row { Stretch {}, stretched(column, 100), Stretch {} }.emerge();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(centred);

    Column { bar, stretched(scroll) }.attachTo(this);

    connect(&m_projects, &ProjectsController::projectsChanged, this, &ProjectsPage::refresh);
    connect(&m_projects, &ProjectsController::loadingChanged, this, &ProjectsPage::refresh);
    refresh();
}

void ProjectsPage::refresh()
{
    while (QLayoutItem* item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_projects.projects().isEmpty()) {
        if (!m_projects.loading())
            m_list->addWidget(
                makeLabel(QStringLiteral("Your projects will show here."), QStringLiteral("muted")));
        return;
    }
    for (const VelmoraProject& project : m_projects.projects()) {
        auto* card = new StudioCard;
        auto* name = makeLabel(project.name, QStringLiteral("strong"));
        auto* edited = makeLabel(QStringLiteral("Edited ")
                + QLocale().toString(
                    project.updatedAt.toLocalDateTime().date(), QStringLiteral("MMM d, yyyy")),
            QStringLiteral("muted"));
        QPushButton* open = makeButton(QStringLiteral("Continue"), QStringLiteral("filled"));
        const auto openProject = [project] {
            Navigation::openWorkspace(WorkspaceArgs { project, false, false });
        };
        connect(open, &QPushButton::clicked, card, openProject);
        card->setOnTap(openProject);
        Row {
            new Tag(QString::number(project.pages.size()) + QStringLiteral(" pages"),
                TagStyle { .icon = QStringLiteral("database") }),
            Column { name, edited }.spacing(4),
            Stretch {},
            open,
        }
            .spacing(14)
            .attachTo(card);
        m_list->addWidget(card);
    }
}

} // namespace Velmora
