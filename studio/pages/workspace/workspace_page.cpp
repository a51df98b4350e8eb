#include "pages/workspace/workspace_page.h"

#include "controllers/workspace_controller.h"
#include "routes.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/indicators.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace Velmora {

using namespace Layouting;

WorkspacePage::WorkspacePage(WorkspaceController& workspace, QWidget* parent)
    : QWidget(parent)
{
    setProperty("role", QStringLiteral("screen"));
    setAttribute(Qt::WA_StyledBackground);

    auto* bar = new PanelBar;
    QPushButton* home
        = makeButton(QStringLiteral("Home"), QStringLiteral("text"), QStringLiteral("arrow-left"));
    home->setObjectName(QStringLiteral("workspaceHome"));
    connect(home, &QPushButton::clicked, this, [] { Navigation::goHome(); });
    bar->row()->addWidget(new AppLogo(26));
    bar->row()->addWidget(makeLabel(workspace.project().name, QStringLiteral("heading")));
    bar->row()->addStretch(1);
    bar->row()->addWidget(home);

    auto* note = makeLabel(
        QStringLiteral("The workspace of ") + workspace.project().name, QStringLiteral("heading"));
    auto* folder = makeLabel(workspace.project().folder, QStringLiteral("muted"));
    Column {
        bar,
        Stretch {},
        aligned(note, Qt::AlignHCenter),
        Space { 6 },
        aligned(folder, Qt::AlignHCenter),
        Stretch {},
    }
        .attachTo(this);
}

} // namespace Velmora
