#include "widgets/account_button.h"

#include "controllers/session_controller.h"
#include "widgets/account_dialog.h"
#include "widgets/studio/user_avatar.h"

namespace Velmora {

AccountButton::AccountButton(SessionController* session, QWidget* parent)
    : QAbstractButton(parent)
    , m_session(session)
    , m_avatar(new UserAvatar(kSize, this))
{
    setObjectName(QStringLiteral("accountButton"));
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("My Account"));
    // The avatar only draws; the button takes the clicks.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QAbstractButton::clicked, this, &AccountButton::openDialog);
    if (m_session)
        connect(m_session, &SessionController::profileChanged, this, &AccountButton::refresh);
    refresh();
}

void AccountButton::refresh()
{
    const bool signedIn = m_session && m_session->isSignedIn();
    m_avatar->setProfile(signedIn ? m_session->profile() : std::nullopt);
    setToolTip(signedIn ? m_session->profile()->displayName : QString());
    setVisible(signedIn);
}

void AccountButton::openDialog()
{
    if (m_session && m_session->isSignedIn())
        openAccountDialog(this, *m_session);
}

void AccountButton::paintEvent(QPaintEvent*)
{
    // The avatar paints the whole button.
}

} // namespace Velmora
