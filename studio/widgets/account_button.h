#pragma once

#include <QAbstractButton>
#include <QPointer>

namespace Velmora {

class SessionController;
class UserAvatar;

/// The account button of the screens' top bars: the signed-in account's round avatar (30
/// across) with the display name as tooltip; a click opens the account dialog. Nothing shows
/// while signed out.
class AccountButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 30;

    explicit AccountButton(SessionController* session, QWidget* parent = nullptr);

    UserAvatar* avatar() const { return m_avatar; }
    QSize sizeHint() const override { return { kSize, kSize }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void openDialog();

    QPointer<SessionController> m_session;
    UserAvatar* m_avatar;
};

} // namespace Velmora
