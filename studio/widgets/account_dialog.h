#pragma once

#include "models/user_profile.h"

#include <QString>
#include <QUrl>

class QWidget;

namespace Velmora {

class AppDialog;
class SessionController;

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

/// "My Account" (at most 440 wide): the avatar on a banner, the names with copy buttons, the
/// GitHub and Google rows, the projects folder, "Sign out" and "Close". It follows the session
/// while open and closes by itself when the session signs out.
AppDialog* openAccountDialog(QWidget* host, SessionController& session);

} // namespace Velmora
