#pragma once

#include "models/project.h"

#include <QList>
#include <QString>

/// Turns a project's page plan into the generated app's router (app/lib/app/router.g.dart) and
/// the API's access table (api/src/access.g.js). Both files are rebuilt whole from the project
/// whenever pages, the navigation layout, the title or the authentication options change.
///
/// The generator is text only: it reads the project record and checks which page entry files
/// exist (a page without one is not routed, so the router always compiles), and the scaffold
/// writes what it returns.
///
/// The router relies on these names of the app shell: `NavLayout`, `MenuEntry(title, route,
/// icon, {roles, subtitle})`, `AppIcons` and `AppShell({path, child})` (widgets.dart);
/// `appPage(state, child, [transition])`, `withAppTransition(GoRoute)` and `AppTransition`
/// (transitions.dart); `authProvider` giving an `AuthState` with `restoring`, `isSignedIn` and
/// `hasRole(roles)` (auth/auth_controller.dart); `authRoutes`, a list of `GoRoute`
/// (features/auth/auth_page.dart); and the system pages, each taking `params` except
/// `SplashPage`, `ForbiddenPage` and `NotFoundPage`. A page's widget is its id in Pascal case
/// followed by `Page`, taking `params`; each page file is imported under its own prefix
/// (`p_<id>`), so a page id can never clash with a name of the shell.
namespace Velmora {

class RouterGenerator {
public:
    /// The text of router.g.dart.
    static QString build(const VelmoraProject& project);
    /// The text of access.g.js.
    static QString buildApiAccess(const VelmoraProject& project);

    /// Where the app serves a page: its route, except that in the grid layout "/" belongs to
    /// the launcher, so a page planned there moves to "/<id>" (or "/<id>-page" when another
    /// page of the plan already has "/<id>").
    static QString routeOf(const VelmoraProject& project, const PageSpec& page);

    /// The pages the router serves: those with a safe id whose entry file exists, fewer path
    /// parameters first, then longer routes first, ties in plan order.
    static QList<const PageSpec*> routedPages(const VelmoraProject& project);

    /// A Dart single-quoted literal of the text: backslash, quote and dollar escaped, and line
    /// breaks, tabs and other control characters written as escapes.
    static QString _str(const QString& text);
    /// The first sentence (or line) of a page's purpose, shortened to fit a card.
    static QString _subtitle(const QString& purpose);
    /// The widget class of a page: "order_items" gives "OrderItemsPage".
    static QString widgetName(const QString& pageId);
};

} // namespace Velmora
