#pragma once

// What the session tests share: a scripted Velmora service, a browser the test plays, and a
// SessionController wired to both.

#include "controllers/session_controller.h"
#include "core/credential_store.h"
#include "scripted_http_server.h"
#include "services/account/github_auth_service.h"
#include "test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>
#include <QUrlQuery>

#include <chrono>
#include <memory>

namespace Velmora::Test {

inline const QString kAuthorizeUrl = QStringLiteral("https://github.test/login/oauth/authorize");

/// A profile answer of the scripted service.
inline QByteArray profileAnswer(const QString& userName, bool github, bool google, const QString& email = {})
{
    Json data = Json::object();
    data["userName"] = userName.toStdString();
    data["displayName"] = (userName + QStringLiteral(" (display)")).toStdString();
    data["email"] = email.toStdString();
    data["github"] = github;
    data["google"] = google;
    return QByteArray::fromStdString(Json { { "success", true }, { "data", data } }.dump());
}

/// The answers the tests script by name: "octo" (a GitHub account), "linked" (a Google account
/// that now has GitHub too), "ticket", or a bare status with a failure envelope ("401", "500").
inline ScriptedAnswer scripted(const QString& name)
{
    if (name == QLatin1String("octo"))
        return ScriptedAnswer::reply(200, profileAnswer(QStringLiteral("octo"), true, false));
    if (name == QLatin1String("linked"))
        return ScriptedAnswer::reply(
            200, profileAnswer(QStringLiteral("octo"), true, true, QStringLiteral("ada@example.com")));
    if (name == QLatin1String("ticket"))
        return ScriptedAnswer::reply(200, R"({"success":true,"data":{"ticket":"tk-7"}})");
    if (name == QLatin1String("drop"))
        return ScriptedAnswer::dropConnection();
    return ScriptedAnswer::reply(name.toInt(), R"({"success":false})");
}

/// A browser that the test plays. It records the pages the studio opens and then does what it
/// was told: come back to the studio's callback with a query ("token=t1&state={state}", where
/// {state} stands for the state of the opened page), refuse to open, or just stay open.
class PlayedBrowser : public QObject {
public:
    enum class Then { callBack, refuse, stay };

    Then then = Then::stay;
    QString callbackQuery;
    QStringList log; // what happened in the browser, for the test's log
    GitHubAuthService* auth = nullptr; // whose listener the callback goes to

    std::function<bool(const QUrl&)> opener()
    {
        return [this](const QUrl& page) {
            log.append(QStringLiteral("browser opens ") + describe(page));
            if (then == Then::refuse)
                return false;
            if (then == Then::callBack)
                QTimer::singleShot(0, this, [this, page] { callBack(page); });
            return true;
        };
    }

    /// The page in a stable form: the random part of the state becomes "<state>".
    static QString describe(const QUrl& page)
    {
        const QUrlQuery query(page);
        QString text = page.toString(QUrl::RemoveQuery);
        for (const char* key : { "scope", "state" }) {
            if (query.hasQueryItem(QLatin1String(key)))
                text += QStringLiteral(" %1=%2").arg(
                    QLatin1String(key), query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded));
        }
        return text.replace(
            QRegularExpression(QStringLiteral("\\b[0-9a-f]{32}\\b")), QStringLiteral("<state>"));
    }

private:
    void callBack(const QUrl& page)
    {
        const QString state = QUrlQuery(page).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        QString query = callbackQuery;
        query.replace(QStringLiteral("{state}"), QString::fromLatin1(QUrl::toPercentEncoding(state)));
        const QUrl callback(QStringLiteral("http://127.0.0.1:%1/?%2").arg(auth->listeningPort()).arg(query));
        QNetworkReply* reply = m_network.get(QNetworkRequest(callback));
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            reply->deleteLater();
            const QByteArray page = reply->readAll();
            log.append(QStringLiteral("browser shows \"%1\"")
                           .arg(page.contains("Signed in to Velmora") ? QStringLiteral("Signed in to Velmora")
                                                                      : QStringLiteral("Sign-in failed")));
        });
    }

    QNetworkAccessManager m_network;
};

/// A session against a scripted service and a played browser, with stores of its own.
struct SessionRig {
    IsolatedStores stores;
    ScriptedHttpServer service;
    PlayedBrowser browser;
    std::unique_ptr<SessionController> session;

    explicit SessionRig(
        std::chrono::milliseconds callbackTimeout = std::chrono::seconds(300), const QString& serviceUrl = {})
    {
        SessionOptions options;
        options.serviceUrl = serviceUrl.isEmpty() ? service.baseUrl() : serviceUrl;
        options.auth.callbackPort = 0; // a free port, so tests never meet each other on 8742
        options.auth.callbackTimeout = callbackTimeout;
        options.auth.openBrowser = browser.opener();
        options.auth.authorizeUrl = kAuthorizeUrl;
        options.auth.clientId = QStringLiteral("Iv1.0123456789abcdef");
        session = std::make_unique<SessionController>(options);
        browser.auth = session->findChild<GitHubAuthService*>();
    }

    /// The requests the service saw: "GET /account/profile Bearer tok-1".
    QStringList requests() const
    {
        QStringList lines;
        for (const RecordedRequest& request : service.requests()) {
            QString line = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
            const QByteArray authorization = request.header("Authorization");
            if (!authorization.isEmpty())
                line += QLatin1Char(' ') + QString::fromLatin1(authorization);
            lines.append(line);
        }
        return lines;
    }

    static QString storedToken()
    {
        return await(CredentialStore::instance().read(QStringLiteral("session_token")))
            .value_or(QStringLiteral("(none)"));
    }
    static void storeToken(const QString& token)
    {
        await(CredentialStore::instance().write(QStringLiteral("session_token"), token));
    }
};

} // namespace Velmora::Test
