/*
 * Resolves each built-in setting when asked: a set, non-blank environment variable wins over the
 * compiled-in default, and addresses are normalised to exactly one trailing slash or none.
 */
#include "config/built_in_settings.h"

#include <QtGlobal>

namespace Velmora::BuiltInSettings {

namespace {
// The value is trimmed first, so a variable holding only spaces falls back to the default.
QString fromEnvironment(const char* name, const QString& fallback)
{
    const QString value = qEnvironmentVariable(name).trimmed();
    return value.isEmpty() ? fallback : value;
}

QString withoutTrailingSlash(QString address)
{
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}
} // namespace

QString withTrailingSlash(const QString& address)
{
    return withoutTrailingSlash(address) + QLatin1Char('/');
}

QString joinUrl(const QString& base, const QString& path)
{
    QString tail = path;
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    return withTrailingSlash(base) + tail;
}

QString serviceUrl()
{
    return withTrailingSlash(fromEnvironment(
        "VELMORA_SERVICE_URL", QStringLiteral("http://127.0.0.1:%1/").arg(kLocalServicePort)));
}

QString githubApiUrl()
{
    return withoutTrailingSlash(
        fromEnvironment("VELMORA_GITHUB_API_URL", QStringLiteral("https://api.github.com")));
}

QString githubWebUrl()
{
    return withoutTrailingSlash(
        fromEnvironment("VELMORA_GITHUB_WEB_URL", QStringLiteral("https://github.com")));
}

QString githubAuthorizeUrl()
{
    // The default is built from serviceUrl(), so VELMORA_SERVICE_URL also moves this page unless
    // this variable is set too.
    return fromEnvironment(
        "VELMORA_GITHUB_AUTHORIZE_URL", joinUrl(serviceUrl(), QStringLiteral("auth/github/authorize")));
}

QString githubClientId()
{
    return fromEnvironment("VELMORA_GITHUB_CLIENT_ID", QStringLiteral("Ov23liVelmoraLocal01"));
}

QString siteUrl()
{
    return withoutTrailingSlash(fromEnvironment("VELMORA_SITE_URL", QStringLiteral("https://velmora.dev")));
}

QString supportEmail()
{
    return fromEnvironment("VELMORA_SUPPORT_EMAIL", QStringLiteral("support@velmora.dev"));
}

QString hostingDomain()
{
    return fromEnvironment("VELMORA_HOSTING_DOMAIN", QStringLiteral("velmora.app"));
}

QString samplePassword()
{
    return fromEnvironment("VELMORA_SAMPLE_PASSWORD", QStringLiteral("tenmulox"));
}

} // namespace Velmora::BuiltInSettings
