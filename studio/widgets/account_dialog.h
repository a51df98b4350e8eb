#pragma once

#include "core/observable.h"
#include "models/sign_in_provider.h"
#include "models/user_profile.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace Velmora {

class AppDialog;
class StudioCard;

/// What the account dialog shows of the session.
struct AccountState {
    std::optional<UserProfile> profile; // none: signed out, and the dialog closes
    bool busy = false; // a browser sign-in runs
    std::optional<SignInProvider> provider; // the sign-in that runs or ran last
    QString error; // the last sign-in's failure

    bool gitHubSignInRunning() const { return busy && provider == SignInProvider::gitHub; }
};

/// What the account dialog's actions do; given by the screen that opens it.
struct AccountDialogHooks {
    /// Connects GitHub (a browser sign-in asking for repository access).
    std::function<void()> connectGitHub;
    /// Opens the projects folder in the system's file browser.
    std::function<void()> openProjectsFolder;
    /// Signs out and leaves for the sign-in screen; the dialog has closed already.
    std::function<void()> signOut;
};

/// What the account dialog's GitHub row says and does for a profile.
struct GitHubRow {
    enum class Action { none, openProfilePage, connect };

    QString line;
    Action action = Action::none;
    bool connected = false; // carries the "connected" status dot

    bool operator==(const GitHubRow&) const = default;
};

/// The GitHub row for the profile while a GitHub sign-in does or does not run: first the local
/// development account, then a running sign-in, then a linked account, else an offer to connect.
GitHubRow gitHubRowFor(const UserProfile& profile, bool gitHubSignInRunning);

/// The account's page on GitHub's web site.
QUrl gitHubProfileUrl(const QString& userName);

/// The notice a copy button shows: "Username copied", "Email copied".
QString copiedNotice(const QString& label);

/// The account dialog's content: the avatar on a banner, the names with copy buttons, the
/// GitHub and Google rows and the projects folder. It draws the state it is given (redrawn on
/// the next turn of the event loop after setState) and closes its dialog once the state has no
/// profile.
class AccountPanel : public QWidget {
    Q_OBJECT
public:
    AccountPanel(AccountState state, AccountDialogHooks hooks, QWidget* parent = nullptr);

    void setState(AccountState state);
    const AccountState& state() const { return m_state; }
    const AccountDialogHooks& hooks() const { return m_hooks; }

private:
    void refresh();
    StudioCard* gitHubRow(const UserProfile& profile);

    AccountState m_state;
    AccountDialogHooks m_hooks;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_body;
    CoalescedCall m_refresh { this, [this] { refresh(); } };
};

/// "My Account" (at most 440 wide) around the panel, with "Sign out" and "Close" below it.
AppDialog* openAccountDialog(QWidget* host, AccountPanel* panel);

} // namespace Velmora
