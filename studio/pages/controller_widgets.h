#pragma once

#include "widgets/account_dialog.h"

class QWidget;

namespace Velmora {

class AccountButton;
class AppDialog;
class AppearanceButton;
class SessionController;
class ThemeController;

/// The shared widgets that show a long-lived controller, wired to it: they follow its state and
/// their actions call it. The widgets themselves know only what they are given.

/// The appearance menu following the theme: it shows the mode in force and sets the chosen one.
AppearanceButton* makeAppearanceButton(ThemeController& theme, QWidget* parent = nullptr);

/// The account button following the session; a click opens the account dialog while signed in.
AccountButton* makeAccountButton(SessionController* session, QWidget* parent = nullptr);

/// The account dialog's view of the session now.
AccountState accountStateOf(const SessionController& session);

/// "My Account" following the session while open: "Connect" runs the GitHub sign-in with
/// repository access, the projects folder opens in the file browser, "Sign out" signs out and
/// shows "/login". It closes by itself when the session signs out.
AppDialog* openAccountDialog(QWidget* host, SessionController& session);

} // namespace Velmora
