#pragma once

#include "services/language_servers/lsp_types.h"

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QProcess;

namespace Velmora {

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
        QString program;
        QStringList arguments;
        QString workingDirectory;
        QProcessEnvironment environment;
    };

    explicit LspClient(Launch launch, QObject* parent = nullptr);
    /// Stops the process group if it still runs.
    ~LspClient() override;

    const Launch& launch() const { return m_launch; }
    State state() const { return m_state; }
    const QString& errorText() const { return m_errorText; }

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
    // Implementation in lsp_client.cpp.
    Launch m_launch;
    State m_state = State::notStarted;
    QString m_errorText;
    QProcess* m_process = nullptr;
    LspFramer m_framer;
    QHash<QString, int> m_versions;
    int m_nextId = 1;
};

} // namespace Velmora
