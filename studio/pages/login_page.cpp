#include "pages/login_page.h"

#include "widgets/layouting.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/indicators.h"

#include <QLabel>

namespace Velmora {

using namespace Layouting;

LoginPage::LoginPage(SessionController*, QWidget* parent)
    : QWidget(parent)
{
    setProperty("role", QStringLiteral("screen"));
    setAttribute(Qt::WA_StyledBackground);

    auto* title = makeLabel(QStringLiteral("Velmora"), QStringLiteral("title"));
    auto* lead
        = makeLabel(QStringLiteral("Describe an app. Get a Flutter app and a Node.js API, as code you own."),
            QStringLiteral("soft"));
    lead->setWordWrap(true);
    lead->setAlignment(Qt::AlignHCenter);
    auto* note
        = makeLabel(QStringLiteral("Sign-in is not available in this build yet."), QStringLiteral("muted"));
    note->setAlignment(Qt::AlignHCenter);

    auto* card = new StudioCard;
    card->setObjectName(QStringLiteral("loginCard"));
    card->setFixedWidth(440);
    card->setPadding(36);
    Column {
        aligned(new AppLogo(64), Qt::AlignHCenter),
        Space { 18 },
        aligned(title, Qt::AlignHCenter),
        Space { 8 },
        lead,
        Space { 24 },
        note,
    }
        .attachTo(card);
    Column { Stretch {}, aligned(card, Qt::AlignHCenter), Stretch { 2 } }.margins(24).attachTo(this);
}

} // namespace Velmora
