/*
 * Runs one language server as a child process and speaks the Language Server Protocol with it over
 * the process's standard streams. Outgoing JSON objects are framed by LspFramer::frame and written
 * by send. Incoming bytes go from readOutput through LspFramer::feed to handleMessage, which
 * answers the server's own requests, emits diagnostics, or settles the pending LspOutcome stored
 * under the request's id. Calls must run in order: start, then initialize, and only then do
 * didOpen, didChange, didClose and completion act, each checking m_state first. Every ending
 * (shutdown, stop, the process finishing, an unreadable message) goes through end, which kills the
 * process group, fails the requests in flight and sets closed or failed.
 */
#include "services/language_servers/lsp_client.h"

#include "core/tool_environment.h"
#include "services/language_servers/language_servers.h"
#include "services/language_servers/lsp_outcome.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <qcoro/qcoroprocess.h>

#include <csignal>
#include <unistd.h>

namespace Velmora {

namespace {

// A header block longer than this without its blank line is not the protocol.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
// The end of the server's error output kept to say why it stopped.
constexpr qsizetype kErrorTailBytes = 4096;

// JSON-RPC's code for a method the receiver does not know.
constexpr int kMethodNotFound = -32601;

// Builds the {line, character} object used for a position; rangeJson nests two of these as start
// and end.
QJsonObject positionJson(const LspPosition& position)
{
    return { { QStringLiteral("line"), position.line }, { QStringLiteral("character"), position.character } };
}

QJsonObject rangeJson(const LspRange& range)
{
    return { { QStringLiteral("start"), positionJson(range.start) },
        { QStringLiteral("end"), positionJson(range.end) } };
}

// Missing or non-numeric fields read as 0, so a malformed range from the server becomes 0:0 rather
// than an error.
LspPosition positionFrom(const QJsonValue& value)
{
    return { value[QLatin1String("line")].toInt(), value[QLatin1String("character")].toInt() };
}

LspRange rangeFrom(const QJsonValue& value)
{
    return { positionFrom(value[QLatin1String("start")]), positionFrom(value[QLatin1String("end")]) };
}

// The result may be a bare array or an object holding "items"; a null result has no "items", so it
// gives an empty list. Each item's insert text is textEdit.newText, else insertText, else the
// label; for example {"label":"foo","insertText":"foo()"} inserts "foo()".
QList<LspCompletionItem> completionItemsFrom(const QJsonValue& result)
{
    const QJsonArray items = result.isArray() ? result.toArray() : result[QLatin1String("items")].toArray();
    QList<LspCompletionItem> list;
    list.reserve(items.size());
    for (const QJsonValue& item : items) {
        LspCompletionItem entry;
        entry.label = item[QLatin1String("label")].toString();
        entry.kind = item[QLatin1String("kind")].toInt();
        entry.detail = item[QLatin1String("detail")].toString();
        const QJsonValue edit = item[QLatin1String("textEdit")];
        if (edit[QLatin1String("newText")].isString())
            entry.insertText = edit[QLatin1String("newText")].toString();
        else if (item[QLatin1String("insertText")].isString())
            entry.insertText = item[QLatin1String("insertText")].toString();
        else
            entry.insertText = entry.label;
        list.append(entry);
    }
    return list;
}

// Walks lines from the end, skipping blank ones such as the one after a final newline: "a\nerror:
// x\n\n" gives "error: x". A line longer than 300 characters is cut to 300 plus an ellipsis.
QString lastLineOf(const QByteArray& text)
{
    const QList<QByteArray> lines = text.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = QString::fromUtf8(*it).trimmed();
        if (!line.isEmpty())
            return line.size() > 300 ? line.left(300) + QStringLiteral("…") : line;
    }
    return {};
}

} // namespace

// --- LspFramer ---------------------------------------------------------------------------------

QList<QByteArray> LspFramer::feed(QByteArrayView bytes)
{
    QList<QByteArray> bodies;
    // Once the stream is unreadable, later bytes are ignored and nothing more is returned.
    if (failed())
        return bodies;
    m_buffer.append(bytes);
    // Two phases share m_buffer: with no m_bodyLength the loop looks for a header block; with one,
    // it waits for that many body bytes. The loop repeats so one call can yield several messages.
    while (true) {
        if (!m_bodyLength) {
            // The header block ends at the first blank line; everything before it is header lines.
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                // A partial header under 64 KiB just waits for more bytes. Past that it is an
                // error, but this only breaks the loop, so bodies already found in this call are
                // still returned.
                if (m_buffer.size() > kMaxHeaderBytes)
                    m_error = QStringLiteral("The language server sent a header without an end.");
                break;
            }
            std::optional<qsizetype> length;
            // Splitting on '\n' and trimming also drops each '\r'. Lines other than Content-Length
            // are skipped, and if it appears twice the last value wins.
            const QList<QByteArray> lines = m_buffer.first(end).split('\n');
            for (const QByteArray& rawLine : lines) {
                const QByteArray line = rawLine.trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon < 0) {
                    m_error = QStringLiteral("The language server sent an unreadable header line: \"%1\".")
                                  .arg(QString::fromUtf8(line.left(80)));
                    return bodies;
                }
                if (line.first(colon).trimmed().compare("content-length", Qt::CaseInsensitive) != 0)
                    continue;
                const QByteArray value = line.mid(colon + 1).trimmed();
                bool ok = false;
                const qlonglong parsed = value.toLongLong(&ok);
                // A non-numeric or negative length makes the whole stream unreadable, since no
                // later message boundary can be found.
                if (!ok || parsed < 0) {
                    m_error = QStringLiteral("The language server sent an unreadable Content-Length: \"%1\".")
                                  .arg(QString::fromUtf8(value.left(80)));
                    return bodies;
                }
                length = qsizetype(parsed);
            }
            if (!length) {
                m_error
                    = QStringLiteral("The language server sent a message without a Content-Length header.");
                return bodies;
            }
            // Removes the header and its four terminator bytes. The length is kept in
            // m_bodyLength, so a body split across calls is resumed on the next feed.
            m_buffer.remove(0, end + 4);
            m_bodyLength = length;
        }
        // Example: "Content-Length: 5\r\n\r\nhel" returns nothing and keeps "hel"; a later feed of
        // "lo" returns "hello" and clears the length for the next header.
        if (m_buffer.size() < *m_bodyLength)
            break;
        bodies.append(m_buffer.first(*m_bodyLength));
        m_buffer.remove(0, *m_bodyLength);
        m_bodyLength.reset();
    }
    return bodies;
}

QByteArray LspFramer::frame(const QByteArray& body)
{
    // The length counts bytes of the body as given (compact UTF-8 JSON from send), not characters.
    return "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// --- LspClient ---------------------------------------------------------------------------------

LspClient::LspClient(Launch launch, QObject* parent)
    : QObject(parent)
    , m_launch(std::move(launch))
{ }

// stop marks the client closed without emitting stateChanged, so no listener runs during
// destruction.
LspClient::~LspClient()
{
    stop();
    if (m_process) {
        // Killed above. The process object may be in the middle of emitting the signal whose
        // listener destroys this client, so it goes later, on its own, once reaped.
        m_process->disconnect(this);
        // Detached so that QObject child deletion of this client does not delete the process
        // object at once.
        m_process->setParent(nullptr);
        if (m_process->state() == QProcess::NotRunning)
            m_process->deleteLater();
        else
            connect(m_process, &QProcess::finished, m_process, &QObject::deleteLater);
    }
}

QString LspClient::uriOf(const QString& path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

std::optional<QString> LspClient::pathOf(const QString& uri)
{
    const QUrl url(uri);
    // Non-file URIs give nothing; handleMessage drops diagnostics for them.
    if (!url.isLocalFile())
        return std::nullopt;
    return url.toLocalFile();
}

void LspClient::start()
{
    // Only a fresh client starts; any later call does nothing.
    if (m_state != State::notStarted)
        return;
    const QProcessEnvironment environment
        = m_launch.environment.isEmpty() ? ToolEnvironment::environment() : m_launch.environment;
    QString program = m_launch.program;
    // A bare name is looked up on the PATH of the environment the server will get, not the
    // studio's own; a name with a slash is used as given.
    if (!program.contains(QLatin1Char('/'))) {
        const QStringList dirs
            = environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
        const QString found = QStandardPaths::findExecutable(program, dirs);
        if (found.isEmpty())
            throw LanguageServerUnavailable(QStringLiteral("%1 was not found on PATH.").arg(program));
        program = found;
    }

    m_process = new QProcess(this);
    m_process->setProcessEnvironment(environment);
    if (!m_launch.workingDirectory.isEmpty())
        m_process->setWorkingDirectory(m_launch.workingDirectory);
    // A session of its own: the server cannot reach the studio's terminal, and killing its group
    // ends whatever it started (tsserver, the analysis isolates).
    m_process->setChildProcessModifier([] { ::setsid(); });
    // Connected before start so no output or exit is missed.
    connect(m_process, &QProcess::readyReadStandardOutput, this, &LspClient::readOutput);
    connect(m_process, &QProcess::readyReadStandardError, this, [this] {
        // Keeps only the last 4096 bytes of error output, dropping older bytes from the front;
        // onFinished quotes its last line.
        m_errorTail.append(m_process->readAllStandardError());
        if (m_errorTail.size() > kErrorTailBytes)
            m_errorTail.remove(0, m_errorTail.size() - kErrorTailBytes);
    });
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        onFinished(exitCode, status == QProcess::CrashExit);
    });

    m_process->start(program, m_launch.arguments);
    // Waits in place. On failure the process is disconnected and deleted before throwing, and the
    // state is set to failed directly, so stateChanged is not emitted.
    if (!m_process->waitForStarted()) {
        const QString why = m_process->errorString();
        m_process->disconnect(this);
        delete m_process;
        m_process = nullptr;
        m_state = State::failed;
        m_errorText = QStringLiteral("The language server could not be started: %1.").arg(why);
        throw LanguageServerUnavailable(m_errorText);
    }
    // After setsid the child leads its own group, so this pid is also the group id killGroup
    // signals.
    m_pid = m_process->processId();
    setState(State::starting);
}

QCoro::Task<> LspClient::initialize(QString rootPath)
{
    if (m_state != State::starting)
        throw std::runtime_error("The language server is not starting.");
    const QString rootUri = uriOf(rootPath);
    // Without snippet support the server should send plain insert texts. Declaring workspace
    // configuration invites workspace/configuration requests, which answerRequest answers.
    const QJsonObject capabilities {
        { QStringLiteral("textDocument"),
            QJsonObject {
                { QStringLiteral("synchronization"),
                    QJsonObject { { QStringLiteral("dynamicRegistration"), false },
                        { QStringLiteral("didSave"), false }, { QStringLiteral("willSave"), false } } },
                { QStringLiteral("completion"),
                    QJsonObject { { QStringLiteral("dynamicRegistration"), false },
                        { QStringLiteral("completionItem"),
                            QJsonObject { { QStringLiteral("snippetSupport"), false } } },
                        { QStringLiteral("contextSupport"), true } } },
                { QStringLiteral("publishDiagnostics"),
                    QJsonObject { { QStringLiteral("relatedInformation"), false } } },
            } },
        { QStringLiteral("workspace"), QJsonObject { { QStringLiteral("configuration"), true } } },
    };
    const QJsonObject params {
        { QStringLiteral("processId"), QCoreApplication::applicationPid() },
        { QStringLiteral("clientInfo"),
            QJsonObject { { QStringLiteral("name"), QStringLiteral("velmora") },
                { QStringLiteral("version"), QStringLiteral("1") } } },
        { QStringLiteral("rootUri"), rootUri },
        { QStringLiteral("rootPath"), rootPath },
        { QStringLiteral("workspaceFolders"),
            QJsonArray { QJsonObject { { QStringLiteral("uri"), rootUri },
                { QStringLiteral("name"), QFileInfo(rootPath).fileName() } } } },
        { QStringLiteral("capabilities"), capabilities },
    };
    // The QPointer guards the resume: the client may be destroyed while the coroutine waits.
    auto answer = sendRequest(QStringLiteral("initialize"), params);
    QPointer<LspClient> self(this);
    // settledValue throws when the server answers with an error, so a refusal leaves this task as
    // a std::runtime_error. The result itself is not used.
    co_await Internal::settledValue(answer);
    if (!self)
        throw std::runtime_error("The language server was closed.");
    // If the process ended during the wait, end has already changed the state and stored why.
    if (m_state != State::starting)
        throw std::runtime_error(
            m_errorText.isEmpty() ? "The language server stopped." : m_errorText.toStdString());
    // initialized is sent only after the answer, then setState emits stateChanged for running.
    sendNotification(QStringLiteral("initialized"), QJsonObject {});
    setState(State::running);
}

void LspClient::didOpen(const QString& path, const QString& languageId, const QString& text)
{
    if (m_state != State::running)
        return;
    // Opening resets the version to 1 even when the path was already open.
    m_versions[path] = 1;
    sendNotification(QStringLiteral("textDocument/didOpen"),
        QJsonObject { { QStringLiteral("textDocument"),
            QJsonObject { { QStringLiteral("uri"), uriOf(path) },
                { QStringLiteral("languageId"), languageId }, { QStringLiteral("version"), 1 },
                { QStringLiteral("text"), text } } } });
}

void LspClient::didChange(const QString& path, const QList<LspTextChange>& changes)
{
    if (m_state != State::running || changes.isEmpty())
        return;
    // One version per call, not per change: after didOpen at 1, two calls send 2 and then 3. A
    // path never opened starts at 0 and sends 1.
    const int version = ++m_versions[path];
    QJsonArray contentChanges;
    for (const LspTextChange& change : changes) {
        contentChanges.append(QJsonObject {
            { QStringLiteral("range"), rangeJson(change.range) }, { QStringLiteral("text"), change.text } });
    }
    sendNotification(QStringLiteral("textDocument/didChange"),
        QJsonObject { { QStringLiteral("textDocument"),
                          QJsonObject { { QStringLiteral("uri"), uriOf(path) },
                              { QStringLiteral("version"), version } } },
            { QStringLiteral("contentChanges"), contentChanges } });
}

void LspClient::didClose(const QString& path)
{
    if (m_state != State::running)
        return;
    // Forgets the version, so a later didOpen starts over at 1.
    m_versions.remove(path);
    sendNotification(QStringLiteral("textDocument/didClose"),
        QJsonObject {
            { QStringLiteral("textDocument"), QJsonObject { { QStringLiteral("uri"), uriOf(path) } } } });
}

QCoro::Task<QList<LspCompletionItem>> LspClient::completion(QString path, LspPosition position)
{
    // When not running nothing is sent and the list is empty.
    if (m_state != State::running)
        co_return {};
    auto answer = sendRequest(QStringLiteral("textDocument/completion"),
        QJsonObject {
            { QStringLiteral("textDocument"), QJsonObject { { QStringLiteral("uri"), uriOf(path) } } },
            { QStringLiteral("position"), positionJson(position) },
            { QStringLiteral("context"), QJsonObject { { QStringLiteral("triggerKind"), 1 } } } });
    // A refused or unanswered request gives an empty list instead of an exception.
    try {
        const QJsonValue result = co_await Internal::settledValue(answer);
        co_return completionItemsFrom(result);
    } catch (const std::runtime_error&) {
        // The server refused or ended before answering; its state says the rest.
        co_return {};
    }
}

QCoro::Task<> LspClient::shutdown()
{
    // With no process or an ended client there is nothing to ask; stop only makes sure the group
    // is killed.
    if (!m_process || m_state == State::closed || m_state == State::failed) {
        stop();
        co_return;
    }
    // Marks the exit as expected, so onFinished closes rather than fails even on a non-zero exit
    // code.
    m_stopping = true;
    QPointer<LspClient> self(this);
    auto answer = sendRequest(QStringLiteral("shutdown"), QJsonValue());
    const QString late = QStringLiteral("No answer to shutdown.");
    try {
        // Waits up to m_waits.shutdownAnswer (2000 ms by default), after which settledValue throws
        // the late message.
        co_await Internal::settledValue(answer, m_waits.shutdownAnswer, late);
    } catch (const std::runtime_error&) {
        // Not answering or ending first: the group is killed below either way.
    }
    if (!self)
        co_return;
    sendNotification(QStringLiteral("exit"), QJsonValue());
    // Guarded because the process object can be deleted while the coroutine waits for it.
    QPointer<QProcess> process = m_process;
    if (process && process->state() != QProcess::NotRunning)
        co_await qCoro(process.data()).waitForFinished(m_waits.exit);
    if (!self)
        co_return;
    // If onFinished already ended the client, this only repeats killGroup and emits nothing.
    end(State::closed, {});
}

void LspClient::stop()
{
    m_stopping = true;
    // Quietly: the state becomes closed but stateChanged is not emitted.
    end(State::closed, {}, true);
}

std::shared_ptr<Internal::LspOutcome> LspClient::sendRequest(const QString& method, const QJsonValue& params)
{
    auto outcome = std::make_shared<Internal::LspOutcome>();
    // Outside starting and running the outcome is failed at once and never stored, so a waiter
    // resumes without waiting.
    if (m_state != State::starting && m_state != State::running) {
        outcome->fail(
            m_errorText.isEmpty() ? QStringLiteral("The language server is not running.") : m_errorText);
        return outcome;
    }
    // Ids start at 1 and only increase, which keeps them distinct from the -1 handleMessage uses
    // for unreadable ids.
    const int id = m_nextId++;
    m_pending.insert(id, outcome);
    QJsonObject message { { QStringLiteral("jsonrpc"), QStringLiteral("2.0") }, { QStringLiteral("id"), id },
        { QStringLiteral("method"), method } };
    // Null or undefined params are left out entirely; shutdown and exit rely on this.
    if (!params.isUndefined() && !params.isNull())
        message.insert(QStringLiteral("params"), params);
    send(message);
    return outcome;
}

void LspClient::sendNotification(const QString& method, const QJsonValue& params)
{
    QJsonObject message { { QStringLiteral("jsonrpc"), QStringLiteral("2.0") },
        { QStringLiteral("method"), method } };
    if (!params.isUndefined() && !params.isNull())
        message.insert(QStringLiteral("params"), params);
    send(message);
}

void LspClient::send(const QJsonObject& message)
{
    // Messages are dropped when the process is not running; a request already in m_pending then
    // waits until end fails it.
    if (!m_process || m_process->state() != QProcess::Running)
        return;
    m_process->write(LspFramer::frame(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void LspClient::readOutput()
{
    if (!m_process)
        return;
    const QByteArray bytes = m_process->readAllStandardOutput();
    QPointer<LspClient> self(this);
    // Each body is handled in order, and the loop stops as soon as a handler has ended or
    // destroyed the client.
    for (const QByteArray& body : m_framer.feed(bytes)) {
        handleMessage(body);
        // A handler (a diagnostics listener) may have closed or destroyed the client.
        if (!self || m_state == State::closed || m_state == State::failed)
            return;
    }
    // Complete bodies before the unreadable frame are handled first, then the client fails with
    // the framer's reason.
    if (m_framer.failed())
        end(State::failed, m_framer.error());
}

void LspClient::handleMessage(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // Anything that is not a JSON object (invalid JSON, an array) ends the client as failed.
    if (!document.isObject()) {
        end(State::failed,
            QStringLiteral("The language server sent a message that is not JSON (%1).")
                .arg(parseError.errorString()));
        return;
    }
    const QJsonObject message = document.object();
    const QJsonValue id = message.value(QLatin1String("id"));
    const QString method = message.value(QLatin1String("method")).toString();
    const QJsonValue params = message.value(QLatin1String("params"));

    // A method with an id is a request from the server, a method alone is a notification, and an
    // id alone is an answer to one of ours.
    if (!method.isEmpty() && !id.isUndefined()) {
        answerRequest(id, method, params);
        return;
    }
    if (!method.isEmpty()) {
        if (method == QLatin1String("textDocument/publishDiagnostics")) {
            const std::optional<QString> path = pathOf(params[QLatin1String("uri")].toString());
            if (!path)
                return;
            QList<LspDiagnostic> diagnostics;
            for (const QJsonValue& item : params[QLatin1String("diagnostics")].toArray()) {
                LspDiagnostic diagnostic;
                diagnostic.range = rangeFrom(item[QLatin1String("range")]);
                diagnostic.message = item[QLatin1String("message")].toString();
                // Severity defaults to 1 when the server leaves it out.
                diagnostic.severity = item[QLatin1String("severity")].toInt(1);
                diagnostic.source = item[QLatin1String("source")].toString();
                diagnostics.append(diagnostic);
            }
            Q_EMIT diagnosticsPublished(*path, diagnostics);
        }
        return; // other notifications (log messages, progress) are not shown
    }
    // Non-integer ids become -1 and match nothing. Answers to unknown or already failed ids are
    // ignored.
    const auto pending = m_pending.take(id.toInt(-1));
    if (!pending)
        return;
    const QJsonValue error = message.value(QLatin1String("error"));
    // An error object fails the waiter with the server's message; otherwise the result, even null,
    // settles it.
    if (error.isObject())
        pending->fail(QStringLiteral("The language server refused: %1")
                          .arg(error[QLatin1String("message")].toString()));
    else
        pending->succeed(message.value(QLatin1String("result")));
}

void LspClient::answerRequest(const QJsonValue& id, const QString& method, const QJsonValue& params)
{
    // The id is echoed as received, whether number or string.
    QJsonObject answer { { QStringLiteral("jsonrpc"), QStringLiteral("2.0") }, { QStringLiteral("id"), id } };
    if (method == QLatin1String("workspace/configuration")) {
        // No settings of our own: the server's defaults for every item asked about.
        QJsonArray values;
        // One null per requested item: a request with 3 items gets [null, null, null].
        const qsizetype count = params[QLatin1String("items")].toArray().size();
        for (qsizetype i = 0; i < count; ++i)
            values.append(QJsonValue());
        answer.insert(QStringLiteral("result"), values);
    } else if (method == QLatin1String("client/registerCapability")
        || method == QLatin1String("client/unregisterCapability")
        || method == QLatin1String("window/workDoneProgress/create")
        || method == QLatin1String("window/showMessageRequest")) {
        // These four are acknowledged with a null result.
        answer.insert(QStringLiteral("result"), QJsonValue());
    } else {
        // Any other request gets the method-not-found error, so the server is not left waiting.
        answer.insert(QStringLiteral("error"),
            QJsonObject { { QStringLiteral("code"), kMethodNotFound },
                { QStringLiteral("message"), QStringLiteral("Method not found: %1").arg(method) } });
    }
    send(answer);
}

void LspClient::onFinished(int exitCode, bool crashed)
{
    // Whatever the server said last (its diagnostics, an answer) still counts.
    if (m_process && m_state != State::closed && m_state != State::failed) {
        QPointer<LspClient> self(this);
        // Output still buffered is processed first; its handlers may end or destroy the client.
        readOutput();
        if (!self)
            return;
    }
    // An expected exit (shutdown or stop) ends as closed whatever the exit code.
    if (m_stopping) {
        end(State::closed, {});
        return;
    }
    const QString lastWords = lastLineOf(m_errorTail);
    // Example: exit code 2 with "fatal: no config" as the last error line gives "The language
    // server stopped with exit code 2: fatal: no config".
    QString text = crashed ? QStringLiteral("The language server crashed")
                           : QStringLiteral("The language server stopped with exit code %1").arg(exitCode);
    text += lastWords.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + lastWords;
    // A clean exit with code 0 closes without error text.
    if (!crashed && exitCode == 0)
        end(State::closed, {});
    else
        end(State::failed, text);
}

void LspClient::end(State state, const QString& errorText, bool quietly)
{
    // Runs before the state checks, so every call makes sure the process is dead, even on an
    // already ended client.
    killGroup();
    if (m_state == State::closed || m_state == State::failed)
        return;
    // A client that never started has nothing to end and stays notStarted.
    if (m_state == State::notStarted && !m_process)
        return;
    m_state = state;
    m_errorText = errorText;
    const QString why = errorText.isEmpty() ? QStringLiteral("The language server stopped.") : errorText;
    // std::exchange empties m_pending first, so answers arriving later find no waiter.
    for (const auto& outcome : std::exchange(m_pending, {})) {
        // The waiters resume from the event loop, not inside whatever ended the client (its
        // process's signal, its destructor), so they may even destroy it.
        QMetaObject::invokeMethod(
            outcome.get(), [outcome, why] { outcome->fail(why); }, Qt::QueuedConnection);
    }
    // Last: a listener may destroy the client.
    if (!quietly)
        Q_EMIT stateChanged();
}

void LspClient::killGroup()
{
    // Once: after that the group's id may name someone else's.
    if (m_pid > 0 && !m_groupKilled) {
        // Killing the negative pid signals the whole group, including anything the server started.
        m_groupKilled = true;
        ::kill(-pid_t(m_pid), SIGKILL);
    }
    // QProcess's own kill is still used while the child runs, since the group signal is sent at
    // most once.
    if (m_process && m_process->state() != QProcess::NotRunning)
        m_process->kill();
}

void LspClient::setState(State state)
{
    // stateChanged is emitted only on a real change.
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

} // namespace Velmora
