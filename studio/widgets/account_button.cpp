#include "widgets/account_button.h"

#include "widgets/studio/user_avatar.h"

namespace Velmora {

AccountButton::AccountButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_avatar(new UserAvatar(kSize, this))
{
    setObjectName(QStringLiteral("accountButton"));
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("My Account"));
    // The avatar only draws; the button takes the clicks.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    setProfile(std::nullopt);
}

void AccountButton::setProfile(const std::optional<UserProfile>& profile)
{
    m_avatar->setProfile(profile);
    setToolTip(profile ? profile->displayName : QString());
    setVisible(profile.has_value());
}

void AccountButton::paintEvent(QPaintEvent*)
{
    // The avatar paints the whole button.
}

} // namespace Velmora
