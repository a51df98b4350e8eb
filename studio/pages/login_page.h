#pragma once

#include <QWidget>

namespace Velmora {

class SessionController;

/// The sign-in screen ("/login"). For now it shows the studio's card without the sign-in
/// buttons, which come with the browser sign-in.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(SessionController* session, QWidget* parent = nullptr);
};

} // namespace Velmora
