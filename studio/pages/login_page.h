#pragma once

#include "core/observable.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

namespace Velmora {

class SessionController;

/// The sign-in screen ("/login"): the studio's card with the GitHub and Google sign-in buttons.
/// While a browser sign-in runs, its button says what it waits for, both are disabled and
/// "Cancel" ends the wait; the last failure shows below in the error colour. A sign-in that
/// succeeds replaces every route with "/projects".
class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(SessionController* session, QWidget* parent = nullptr);

    QPushButton* gitHubButton() const { return m_gitHub; }
    QPushButton* googleButton() const { return m_google; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* errorLabel() const { return m_error; }

private:
    void refresh();
    void scheduleRefresh();
    QCoro::Task<> signIn(bool google);

    QPointer<SessionController> m_session;
    QPushButton* m_gitHub;
    QPushButton* m_google;
    QPushButton* m_cancel;
    QLabel* m_error;
    CoalescedCall m_refresh { this, [this] { refresh(); } };
};

} // namespace Velmora
