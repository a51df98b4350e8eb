#pragma once

#include "core/json.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <memory>

namespace Velmora::Test {

/// A velmora-service process of one test, on a free loopback port, with a data folder of its
/// own. The constructor starts it and waits until `GET health` answers; the destructor stops it
/// with SIGTERM. The program comes from VELMORA_SERVICE_BINARY, which velmora_add_test sets.
///
///     Velmora::Test::LocalService service;
///     QVERIFY2(service.isRunning(), qPrintable(service.errorString()));
///     const QString token = service.issueToken(QStringLiteral("octo"));
///     qputenv("VELMORA_SERVICE_URL", service.baseAddress().toUtf8());
///
/// Without a scripts folder of the test's own, the service answers from a fresh copy of the demo
/// answers (service/demo), which a test may change with writeScript() and queue().
class LocalService {
public:
    struct Options {
        QString scriptsDir; // empty: a fresh copy of the demo answers
        QStringList arguments; // more flags: "--user", "octo", "--max-body", "4096", ...
        QProcessEnvironment environment; // more variables, e.g. VELMORA_SERVICE_GITHUB_TOKEN
    };

    struct Account {
        QString provider = QStringLiteral("github"); // or "google"
        QString email;
        QString displayName;
    };

    LocalService();
    explicit LocalService(const Options& options);
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    bool isRunning() const;
    /// Why the service did not start, or stopped.
    QString errorString() const { return m_error; }

    /// "http://127.0.0.1:<port>/"
    QUrl baseUrl() const { return m_baseUrl; }
    QString baseAddress() const { return m_baseUrl.toString(); }
    /// The base address joined with a path such as "account/profile".
    QUrl url(const QString& path) const { return m_baseUrl.resolved(QUrl(path)); }
    QString dataDir() const;
    QString scriptsDir() const { return m_scriptsDir; }

    /// A new session token for the account of that user name, created on first use; no browser
    /// is needed (it runs `velmora-service issue-token` on the data folder). Empty on failure.
    QString issueToken(const QString& userName, const Account& account);
    QString issueToken(const QString& userName = QStringLiteral("tester"));

    /// Writes an answer file into the scripts folder: "page-code.json", "page-code/orders.json".
    void writeScript(const QString& name, const Json& content) const;
    /// Appends steps to a queue of the scripts folder ("page-code" or "page-code/<page id>").
    void queue(const QString& key, const Json& steps) const;
    /// The steps still queued: the queue file's content, an empty object when it is gone.
    Json queued() const;

    /// What the service wrote to its log (standard error) so far.
    QString log();

    /// Sends SIGTERM and waits for the process to end; gives its exit code, or -1 when it
    /// crashed or had to be killed.
    int stop();

    /// Plays the browser for a sign-in: opens a page the studio would open
    /// (auth/github/authorize?..., auth/google/start?...), presses "Sign in" (or "Cancel"),
    /// follows the redirects and ends at the studio's callback, which it requests too (a real
    /// browser would) unless `visitCallback` is false. Gives the callback address with its
    /// `token`, `state` or `error`. Throws std::runtime_error with what went wrong.
    static QCoro::Task<QUrl> completeSignIn(QUrl pageUrl, bool accept = true, bool visitCallback = true);

private:
    void start(const Options& options);

    QTemporaryDir m_dir;
    QString m_scriptsDir;
    std::unique_ptr<QProcess> m_process;
    QUrl m_baseUrl;
    QString m_error;
    QString m_log;
};

} // namespace Velmora::Test
