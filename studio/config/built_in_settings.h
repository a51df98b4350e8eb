#pragma once

#include <QString>

/// The studio's built-in settings. Each has a compiled-in default and can be overridden by an
/// environment variable of the same meaning, read when the value is asked for.
namespace Velmora::BuiltInSettings {

/// The port the local Velmora service listens on by default; the default service address uses it.
constexpr int kLocalServicePort = 8760;

/// VELMORA_SERVICE_URL: the root of the Velmora service's API, always ending in exactly one "/".
QString serviceUrl();
/// VELMORA_GITHUB_API_URL: GitHub's REST API, without a trailing "/".
QString githubApiUrl();
/// VELMORA_GITHUB_WEB_URL: GitHub's web site, without a trailing "/".
QString githubWebUrl();
/// VELMORA_GITHUB_AUTHORIZE_URL: the page that starts the GitHub sign-in. By default the local
/// service's own sign-in page; GitHub's is githubWebUrl() + "/login/oauth/authorize".
QString githubAuthorizeUrl();
/// VELMORA_GITHUB_CLIENT_ID: the OAuth application's client identifier (20 characters).
QString githubClientId();
/// VELMORA_SITE_URL: Velmora's web site.
QString siteUrl();
/// VELMORA_SUPPORT_EMAIL: where users write to for help.
QString supportEmail();
/// VELMORA_HOSTING_DOMAIN: the domain deployed apps live under.
QString hostingDomain();
/// VELMORA_SAMPLE_PASSWORD: the password of every seeded sample account.
QString samplePassword();

/// Joins a path to a base address with exactly one "/" between them.
QString joinUrl(const QString& base, const QString& path);
/// The address with exactly one trailing "/".
QString withTrailingSlash(const QString& address);

} // namespace Velmora::BuiltInSettings
