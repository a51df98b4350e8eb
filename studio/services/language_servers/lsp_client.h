#pragma once

#include "services/language_servers/lsp_types.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QProcess;

namespace Velmora {

namespace Internal {
class LspOutcome;
}

/// Splits a byte stream into Language Server Protocol messages: headers ending in a blank line,
/// a Content-Length header, then that many bytes of JSON. Bytes may arrive split anywhere or
/// several messages at once.
class LspFramer {
public:
    /// Appends bytes and returns the bodies of every message now complete, in order. A header
    /// block without a valid Content-Length makes the stream unreadable: `failed` tells why.
    QList<QByteArray> feed(QByteArrayView bytes);
    /// The frame for one message body.
    static QByteArray frame(const QByteArray& body);
    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }

private:
    QByteArray m_buffer;
    std::optional<qsizetype> m_bodyLength;
    QString m_error;
};

/// The studio's side of one language server process, speaking the Language Server Protocol over
/// its standard input and output. The process runs in a session of its own; stopping it kills
/// the whole group, so nothing it started (a tsserver) outlives it.
///
/// Lifecycle: start() starts the process; initialize() makes the handshake and the client is
/// `running`. The server closing its output, exiting or sending an unreadable frame makes the
/// client `closed` (it ended) or `failed` (with errorText()); either emits stateChanged once.
/// Every request the server sends is answered (with null, or an error for unknown methods), so
/// it never waits on us.
class LspClient : public QObject {
    Q_OBJECT
public:
    enum class State { notStarted, starting, running, closed, failed };

    struct Launch {
        /// A bare name is looked up on the environment's PATH.
        QString program;
        QStringList arguments;
        QString workingDirectory;
        /// The tool environment (with the login shell's PATH) when left empty.
        QProcessEnvironment environment;
    };

    /// How long the polite end waits: for the answer to `shutdown`, then for the process to
    /// exit after `exit`. The process group is killed after either.
    struct Waits {
        std::chrono::milliseconds shutdownAnswer { 2000 };
        std::chrono::milliseconds exit { 1000 };
    };

    explicit LspClient(Launch launch, QObject* parent = nullptr);
    /// Stops the process group if it still runs.
    ~LspClient() override;

    const Launch& launch() const { return m_launch; }
    State state() const { return m_state; }
    const QString& errorText() const { return m_errorText; }
    /// The server process's id (also its process group's), 0 before it started.
    qint64 processId() const { return m_pid; }
    void setWaits(Waits waits) { m_waits = waits; }

    /// Starts the process. Throws LanguageServerUnavailable when it cannot start.
    void start();
    /// The `initialize` request with the root folder, then `initialized`. Throws a
    /// std::runtime_error with the server's message when it refuses or ends first.
    QCoro::Task<> initialize(QString rootPath);

    /// Documents are named by absolute path; the client makes their URIs.
    void didOpen(const QString& path, const QString& languageId, const QString& text);
    /// Incremental changes, each against the text the previous one left.
    void didChange(const QString& path, const QList<LspTextChange>& changes);
    void didClose(const QString& path);
    /// Completions at a position; empty when the server has none or the client is not running.
    QCoro::Task<QList<LspCompletionItem>> completion(QString path, LspPosition position);

    /// The polite end: `shutdown`, then `exit`, a short wait, then the process group is killed.
    QCoro::Task<> shutdown();
    /// Kills the process group now. Emits nothing.
    void stop();

    /// The file URI of an absolute path, and back (none for other schemes).
    static QString uriOf(const QString& path);
    static std::optional<QString> pathOf(const QString& uri);

Q_SIGNALS:
    void stateChanged();
    /// The server's diagnostics for a document (replacing the earlier ones).
    void diagnosticsPublished(const QString& path, const QList<LspDiagnostic>& diagnostics);

private:
    std::shared_ptr<Internal::LspOutcome> sendRequest(const QString& method, const QJsonValue& params);
    void sendNotification(const QString& method, const QJsonValue& params);
    void send(const QJsonObject& message);
    void readOutput();
    void handleMessage(const QByteArray& body);
    void answerRequest(const QJsonValue& id, const QString& method, const QJsonValue& params);
    void onFinished(int exitCode, bool crashed);
    /// Ends the client once: kills the process group, fails every request in flight (their
    /// waiters resume from the event loop) and, unless `quietly`, emits stateChanged.
    void end(State state, const QString& errorText, bool quietly = false);
    void killGroup();
    void setState(State state);

    Launch m_launch;
    State m_state = State::notStarted;
    QString m_errorText;
    QProcess* m_process = nullptr;
    qint64 m_pid = 0;
    LspFramer m_framer;
    QHash<QString, int> m_versions;
    QHash<int, std::shared_ptr<Internal::LspOutcome>> m_pending;
    int m_nextId = 1;
    bool m_stopping = false;
    bool m_groupKilled = false;
    QByteArray m_errorTail;
    Waits m_waits;
};

} // namespace Velmora
