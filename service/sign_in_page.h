#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

/// The small HTML pages of the local browser sign-in. Every value put into a page is escaped.
namespace Velmora::Service::SignInPage {

/// "Sign in to Velmora as <name>", a line of detail, and a form that posts the user's choice
/// (`decision` "allow" or "deny") with the one-time `request` id to `action`.
QString confirmation(
    const QString& name, const QString& detail, const QString& requestId, const QString& action);

/// A page that only tells something (a refused or expired request).
QString notice(const QString& title, const QString& text);

/// The Content-Security-Policy of the pages: nothing loads, nothing frames them, and forms only
/// go to the service itself and on to the studio's callback.
QByteArray contentSecurityPolicy(const QUrl& callback);

} // namespace Velmora::Service::SignInPage
