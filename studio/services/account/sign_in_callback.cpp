/*
 * Runs a one-shot loopback HTTP listener for a sign-in. open binds a QTcpServer on localhost, and
 * startWaiting arms a single-shot timer. The first request, the time-out or cancel then moves the
 * outcome out of waiting through end, which posts finished once. handleRequest reads token, state
 * and error from the query and answers with page. A process-wide logging filter keeps Qt
 * HttpServer's debug and info output off.
 */
#include "services/account/sign_in_callback.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

namespace Velmora::Internal {

namespace {

// The filter that was installed before ours; it is chained so that other categories keep its
// rules.
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

// Qt HttpServer's debug output prints whole request addresses, and the callback's address
// carries the session token. Those categories stay quiet whatever the logging rules say.
void keepHttpServerQuiet(QLoggingCategory* category)
{
    // The earlier filter runs first, so our disabling of the two levels has the last word.
    if (g_previousFilter)
        g_previousFilter(category);
    // 13 is the length of "qt.httpserver", so this prefix match also covers every subcategory.
    if (qstrncmp(category->categoryName(), "qt.httpserver", 13) == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
    }
}

void installQuietFilter()
{
    // The static initializer runs once, so constructing many listeners never chains this filter
    // onto itself.
    static const bool installed = [] {
        g_previousFilter = QLoggingCategory::installFilter(keepHttpServerQuiet);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

SignInCallbackListener::SignInCallbackListener(QString expectedState, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_expectedState(std::move(expectedState))
{
    installQuietFilter();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { end(Outcome::timedOut); });
}

SignInCallbackListener::~SignInCallbackListener()
{
    close();
}

bool SignInCallbackListener::open(quint16 port, QString* error)
{
    auto* server = new QTcpServer(this);
    if (!server->listen(QHostAddress::LocalHost, port)) {
        if (error)
            *error = server->errorString();
        delete server;
        return false;
    }
    m_server = server;
    bind(server);
    return true;
}

quint16 SignInCallbackListener::port() const
{
    // Reports 0 when the listener was never opened or has been closed.
    return m_server && m_server->isListening() ? m_server->serverPort() : 0;
}

void SignInCallbackListener::startWaiting(std::chrono::milliseconds limit)
{
    // Only while waiting; after the callback, the time-out or cancel, the timer is not restarted.
    if (m_outcome == Outcome::waiting)
        m_timer.start(limit);
}

void SignInCallbackListener::cancel()
{
    // Closing first frees the port before finished is posted. end does nothing if the wait is
    // already over, so a cancel after the callback keeps the outcome called.
    close();
    end(Outcome::cancelled);
}

void SignInCallbackListener::close()
{
    // Stopping the timer means a listener closed while waiting stays waiting and never reports
    // timedOut.
    m_timer.stop();
    if (!m_server)
        return;
    m_server->close();
    // Connections still open (a browser keeping one alive) go too; an answered one is already
    // closing with its page written out.
    const QList<QTcpSocket*> sockets = m_server->findChildren<QTcpSocket*>();
    for (QTcpSocket* socket : sockets) {
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->abort();
    }
}

void SignInCallbackListener::end(Outcome outcome)
{
    // This guard makes the first outcome final and posts finished at most once.
    if (m_outcome != Outcome::waiting)
        return;
    m_outcome = outcome;
    m_timer.stop();
    // Queued, so handlers run only after handleRequest or the timer slot has returned.
    QMetaObject::invokeMethod(this, &SignInCallbackListener::finished, Qt::QueuedConnection);
}

bool SignInCallbackListener::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    if (m_outcome != Outcome::waiting) {
        // Every request after the first is dropped without an answer.
        socket->abort();
        return true;
    }

    const QUrlQuery query = request.query();
    const QString token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // The error is kept whatever the state; a token is kept only when the state matches.
    m_error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    // A token counts only when it comes back with the state this sign-in sent.
    if (!token.isEmpty()) {
        // For example, token=abc&state=x against an expected y sets stateMismatch and leaves the
        // token empty, so the browser is shown the failure page.
        if (state == m_expectedState)
            m_token = token;
        else
            m_stateMismatch = true;
    }

    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(page(!m_token.isEmpty()), QByteArrayLiteral("text/html; charset=utf-8"));
    socket->flush();
    socket->disconnectFromHost();

    // Any first request counts as called, even one without a token.
    end(Outcome::called);
    return true;
}

void SignInCallbackListener::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    socket->abort();
}

QByteArray SignInCallbackListener::page(bool signedIn)
{
    const QByteArray title
        = signedIn ? QByteArrayLiteral("Signed in to Velmora") : QByteArrayLiteral("Sign-in failed");
    const QByteArray line = signedIn
        ? QByteArrayLiteral("You can close this window and return to Velmora.")
        : QByteArrayLiteral("You can close this window and try again from Velmora.");
    // The page is fixed text; no query value is ever written into it.
    return QByteArrayLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>")
        + title
        + QByteArrayLiteral(
            "</title>\n<style>\n"
            "html, body { height: 100%; margin: 0; }\n"
            "body { display: flex; align-items: center; justify-content: center; "
            "background: #0D0B1A; font-family: -apple-system, BlinkMacSystemFont, \"Segoe UI\", "
            "Helvetica, Arial, sans-serif; text-align: center; }\n"
            "h1 { color: #FFFFFF; font-size: 24px; font-weight: 600; margin: 0 0 12px; }\n"
            "p { color: #A0A0B0; font-size: 15px; margin: 0; }\n"
            "</style>\n</head>\n<body>\n<main>\n<h1>")
        + title + QByteArrayLiteral("</h1>\n<p>") + line
        + QByteArrayLiteral("</p>\n</main>\n</body>\n</html>\n");
}

} // namespace Velmora::Internal
