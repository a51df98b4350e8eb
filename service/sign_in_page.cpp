/*
 * Builds the small HTML pages of the local sign-in and the Content-Security-Policy header sent
 * with them. frame wraps a body in a complete document with one inline stylesheet; confirmation
 * and notice escape each value before placing it there. The pages have no scripts, images or
 * outside resources, so the policy lets through only inline style and forms that post to the
 * service or the callback's origin.
 */
#include "service/sign_in_page.h"

namespace Velmora::Service::SignInPage {

namespace {

// The title is escaped here, but content goes in as it stands, so callers escape their own values.
// A single multi-argument arg() fills all placeholders in one pass, so a "%2" inside a title or
// page text is never substituted again.
QString frame(const QString& title, const QString& content)
{
    static const QString kStyle = QStringLiteral(
        "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
        "background:#0D0B1A;color:#FFFFFF;font-family:-apple-system,BlinkMacSystemFont,'Segoe "
        "UI',Roboto,sans-serif}"
        "main{max-width:440px;padding:32px;text-align:center}"
        "h1{font-size:22px;font-weight:600;margin:0 0 12px}"
        "p{color:#A0A0B0;margin:0 0 24px;line-height:1.5}"
        "button{font:inherit;border:0;cursor:pointer}"
        ".primary{background:#7C5CFF;color:#FFFFFF;font-weight:600;border-radius:8px;padding:10px 32px}"
        ".primary:focus{outline:2px solid #FFFFFF;outline-offset:2px}"
        ".cancel{display:block;margin:16px auto 0;background:none;color:#A0A0B0;text-decoration:underline}");
    return QStringLiteral(
        "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>%1</title><style>%2</style></head>\n<body><main>\n%3\n</main></body></html>\n")
        .arg(title.toHtmlEscaped(), kStyle, content);
}

} // namespace

QString confirmation(
    const QString& name, const QString& detail, const QString& requestId, const QString& action)
{
    // The heading stays unescaped here because it is escaped where it is placed: once in the h1
    // and once by frame for the title. This keeps it from being escaped twice.
    const QString heading = QStringLiteral("Sign in to Velmora as %1").arg(name);
    // Both buttons submit the form, and the clicked one supplies decision=allow or decision=deny
    // alongside the hidden request id. Sign in has autofocus, so Enter confirms.
    return frame(heading,
        QStringLiteral("<h1>%1</h1>\n<p>%2</p>\n<form method=\"post\" action=\"%3\">"
                       "<input type=\"hidden\" name=\"request\" value=\"%4\">"
                       "<button class=\"primary\" type=\"submit\" name=\"decision\" value=\"allow\" "
                       "autofocus>Sign in</button>"
                       "<button class=\"cancel\" type=\"submit\" name=\"decision\" "
                       "value=\"deny\">Cancel</button></form>")
            .arg(heading.toHtmlEscaped(), detail.toHtmlEscaped(), action.toHtmlEscaped(),
                requestId.toHtmlEscaped()));
}

QString notice(const QString& title, const QString& text)
{
    return frame(
        title, QStringLiteral("<h1>%1</h1>\n<p>%2</p>").arg(title.toHtmlEscaped(), text.toHtmlEscaped()));
}

QByteArray contentSecurityPolicy(const QUrl& callback)
{
    const QByteArray origin
        = callback.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toEncoded();
    return "default-src 'none'; style-src 'unsafe-inline'; form-action 'self' " + origin
        + "; frame-ancestors 'none'; base-uri 'none'";
}

} // namespace Velmora::Service::SignInPage
