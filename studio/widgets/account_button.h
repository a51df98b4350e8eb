#pragma once

#include "models/user_profile.h"

#include <QAbstractButton>

#include <optional>

namespace Velmora {

class UserAvatar;

/// The account button of the screens' top bars: the signed-in account's round avatar (30
/// across) with the display name as tooltip. Nothing shows while there is no profile. A click
/// is the button's `clicked`; the screen opens the account dialog on it.
class AccountButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 30;

    explicit AccountButton(QWidget* parent = nullptr);

    /// The signed-in account, or none while signed out.
    void setProfile(const std::optional<UserProfile>& profile);

    UserAvatar* avatar() const { return m_avatar; }
    QSize sizeHint() const override { return { kSize, kSize }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UserAvatar* m_avatar;
};

} // namespace Velmora
