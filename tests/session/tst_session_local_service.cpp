// The session against the real local Velmora service: restoring an issued token, a token the
// service does not know, and whole browser sign-ins, the test playing the browser through the
// service's own sign-in pages.

#include "controllers/session_controller.h"
#include "core/credential_store.h"
#include "local_service.h"
#include "test_support.h"

#include <QPointer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

/// A loopback port that is free right now, for the sign-in callback of both sides.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString storedToken()
{
    return await(CredentialStore::instance().read(QStringLiteral("session_token"))).value_or(QString());
}

/// A browser that goes through the service's sign-in page: it presses "Sign in" (or declines)
/// and follows the redirects to the studio's callback.
struct ServiceBrowser {
    bool accept = true;
    QStringList opened;
    std::optional<QCoro::Task<QUrl>> visit;

    std::function<bool(const QUrl&)> opener()
    {
        return [this](const QUrl& page) {
            opened.append(page.path());
            QTimer::singleShot(
                0, [this, page] { visit.emplace(LocalService::completeSignIn(page, accept)); });
            return true;
        };
    }
};

/// The service and a session wired to it, with stores of their own.
struct Rig {
    IsolatedStores stores;
    quint16 callbackPort = freePort();
    LocalService service { LocalService::Options { {},
        { QStringLiteral("--user"), QStringLiteral("octo"), QStringLiteral("--google-email"),
            QStringLiteral("ada@example.com"), QStringLiteral("--callback"),
            QStringLiteral("http://127.0.0.1:%1/").arg(callbackPort) },
        {} } };
    ServiceBrowser browser;
    std::unique_ptr<SessionController> session;

    Rig()
    {
        SessionOptions options;
        options.serviceUrl = service.baseAddress();
        options.auth.callbackPort = callbackPort;
        options.auth.openBrowser = browser.opener();
        options.auth.authorizeUrl = service.url(QStringLiteral("auth/github/authorize")).toString();
        options.auth.clientId = QStringLiteral("Iv1.0123456789abcdef");
        session = std::make_unique<SessionController>(options);
    }
};

} // namespace

class SessionLocalServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void restoresAnIssuedToken()
    {
        Rig rig;
        QVERIFY2(rig.service.isRunning(), qPrintable(rig.service.errorString()));
        const QString token = rig.service.issueToken(QStringLiteral("octo"));
        QVERIFY2(!token.isEmpty(), qPrintable(rig.service.errorString()));
        await(CredentialStore::instance().write(QStringLiteral("session_token"), token));

        await(rig.session->restore());
        QVERIFY(rig.session->isSignedIn());
        QCOMPARE(rig.session->profile()->userName, QStringLiteral("octo"));
        QVERIFY(rig.session->profile()->github);
        QCOMPARE(storedToken(), token);
    }

    void dropsATokenTheServiceDoesNotKnow()
    {
        Rig rig;
        QVERIFY2(rig.service.isRunning(), qPrintable(rig.service.errorString()));
        await(CredentialStore::instance().write(
            QStringLiteral("session_token"), QStringLiteral("not-a-session")));

        await(rig.session->restore());
        QVERIFY(!rig.session->isSignedIn());
        QVERIFY(!rig.session->restoring());
        QCOMPARE(storedToken(), QString());
    }

    void signsInWithGoogleThenConnectsGitHub()
    {
        Rig rig;
        QVERIFY2(rig.service.isRunning(), qPrintable(rig.service.errorString()));
        SessionController& session = *rig.session;

        QVERIFY2(await(session.signInWithGoogle()), qPrintable(session.error()));
        QCOMPARE(session.profile()->email, QStringLiteral("ada@example.com"));
        QVERIFY(session.profile()->google);
        QVERIFY(!session.profile()->github);
        const QString googleToken = storedToken();
        QVERIFY(!googleToken.isEmpty());

        // Connecting GitHub links it to the same account and replaces the stored token.
        QVERIFY2(await(session.signIn(true)), qPrintable(session.error()));
        QCOMPARE(rig.browser.opened, (QStringList { "/auth/google/start", "/auth/github/authorize" }));
        QVERIFY(session.profile()->google);
        QVERIFY(session.profile()->github);
        QCOMPARE(session.profile()->userName, QStringLiteral("octo"));
        QCOMPARE(session.profile()->email, QStringLiteral("ada@example.com"));
        const QString linkedToken = storedToken();
        QVERIFY(!linkedToken.isEmpty());
        QVERIFY(linkedToken != googleToken);

        // The new token is the one that works from now on.
        SessionOptions fresh;
        fresh.serviceUrl = rig.service.baseAddress();
        SessionController restarted(fresh);
        await(restarted.restore());
        QVERIFY(restarted.isSignedIn());
        QVERIFY(restarted.profile()->github && restarted.profile()->google);
    }

    void aDeclinedSignInSaysSo()
    {
        Rig rig;
        QVERIFY2(rig.service.isRunning(), qPrintable(rig.service.errorString()));
        rig.browser.accept = false;

        QVERIFY(!await(rig.session->signIn()));
        QCOMPARE(rig.session->error(), QStringLiteral("GitHub sign-in failed: the sign-in was declined."));
        QVERIFY(!rig.session->isSignedIn());
        QCOMPARE(storedToken(), QString());
    }
};

QTEST_GUILESS_MAIN(SessionLocalServiceTest)
#include "tst_session_local_service.moc"
