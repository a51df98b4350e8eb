// The editor's language server connection: starting and restarting the server, the document
// kept in step by incremental changes, the server's diagnostics and completions.

#include "core/detach.h"
#include "editors/code_editor.h"
#include "services/language_servers/language_servers.h"
#include "services/language_servers/lsp_client.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>

namespace Velmora {

namespace {

bool isIdentifierByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$'
        || u >= 0x80;
}

constexpr qsizetype kMaxCompletions = 200;

QString rootMarkerFor(LanguageServerKind kind)
{
    return kind == LanguageServerKind::dart ? QStringLiteral("pubspec.yaml") : QStringLiteral("package.json");
}

} // namespace

std::optional<LanguageServerKind> CodeEditor::serverKindFor(const QString& path)
{
    return LanguageServers::kindFor(path);
}

QCoro::Task<> CodeEditor::connectServer()
{
    if (!m_serverKind || m_disposed)
        co_return;
    const LanguageServerKind kind = *m_serverKind;
    const QString path = m_path;
    const int attempt = ++m_attempt;
    QPointer<CodeEditor> self(this);
    setServerStatus(ServerStatus::starting);

    std::unique_ptr<LspClient> started;
    QString failure;
    try {
        started = co_await LanguageServers::start(kind, path);
    } catch (const LanguageServerUnavailable& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || m_disposed || attempt != m_attempt) {
        // Disposed, reopened or restarted meanwhile: this server is nobody's.
        if (started)
            started->stop();
        co_return;
    }
    if (!started) {
        setServerStatus(ServerStatus::failed, failure);
        co_return;
    }

    m_connections += 1;
    m_server = std::move(started);
    LspClient* client = m_server.get();
    connect(client, &LspClient::stateChanged, this, [this, client] {
        if (client != m_server.get())
            return;
        const bool failed = client->state() == LspClient::State::failed;
        if (!failed && client->state() != LspClient::State::closed)
            return;
        const QString error = client->errorText();
        forgetServer();
        setServerStatus(failed ? ServerStatus::failed : ServerStatus::stopped, failed ? error : QString());
        applyMarkers();
    });
    connect(client, &LspClient::diagnosticsPublished, this,
        [this, client](const QString& documentPath, const QList<LspDiagnostic>& diagnostics) {
            if (client != m_server.get() || QDir::cleanPath(documentPath) != QDir::cleanPath(m_path))
                return;
            // The same list again (servers repeat it after most edits): the markers have moved with
            // the text already.
            if (diagnostics == m_diagnostics)
                return;
            m_diagnostics = diagnostics;
            applyServerDiagnostics();
        });

    try {
        co_await client->initialize(LanguageServers::rootFor(path, rootMarkerFor(kind)));
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || m_disposed || client != m_server.get())
        co_return;
    if (!failure.isEmpty()) {
        forgetServer();
        setServerStatus(ServerStatus::failed, failure);
        applyMarkers();
        co_return;
    }
    client->didOpen(path, languageName(m_language), text());
    m_documentOpen = true;
    setServerStatus(ServerStatus::on);
    applyMarkers();
}

void CodeEditor::forgetServer()
{
    m_documentOpen = false;
    m_pendingChanges.clear();
    m_completionLabels.clear();
    m_completionDelay->stop();
    ++m_completionRequest;
    if (!m_diagnostics.isEmpty() || !m_serverMarkers.isEmpty()) {
        m_diagnostics.clear();
        applyServerDiagnostics();
    }
    if (!m_server)
        return;
    // Stopping kills the server's process group now; the client itself goes once whatever it is
    // in the middle of (a signal, an answer) has returned.
    LspClient* client = m_server.release();
    client->disconnect(this);
    client->stop();
    client->deleteLater();
}

void CodeEditor::restartServer()
{
    if (m_disposed || !m_serverKind)
        return;
    forgetServer();
    applyMarkers();
    detach(connectServer());
}

void CodeEditor::dispose()
{
    m_disposed = true;
    ++m_attempt;
    forgetServer();
}

LspPosition CodeEditor::lspPositionAt(int position)
{
    const int line = int(SendScintilla(SCI_LINEFROMPOSITION, position));
    const int start = int(SendScintilla(SCI_POSITIONFROMLINE, line));
    const int length = position - start;
    if (length <= 0)
        return { line, 0 };
    const auto* bytes = reinterpret_cast<const char*>(SendScintilla(SCI_GETRANGEPOINTER, start, length));
    return { line, LspColumns::utf16FromUtf8(QByteArrayView(bytes, length), length) };
}

int CodeEditor::positionOfLsp(LspPosition position) const
{
    auto* self = const_cast<CodeEditor*>(this);
    const int lineCount = int(self->SendScintilla(SCI_GETLINECOUNT));
    if (position.line >= lineCount)
        return int(self->SendScintilla(SCI_GETLENGTH));
    const int start = int(self->SendScintilla(SCI_POSITIONFROMLINE, std::max(position.line, 0)));
    return start + LspColumns::utf8FromUtf16(lineBytes(position.line), position.character);
}

void CodeEditor::trackChange(int position, int type, const char* text, int length)
{
    if (!m_documentOpen)
        return;
    if (type & SC_MOD_BEFOREDELETE) {
        const LspRange range { lspPositionAt(position), lspPositionAt(position + length) };
        m_pendingChanges.append({ range, QString() });
    } else if (type & SC_MOD_INSERTTEXT) {
        const LspPosition at = lspPositionAt(position);
        m_pendingChanges.append({ { at, at }, QString::fromUtf8(text, length) });
    } else {
        return;
    }
    // A keystroke can make several changes (typing over a selection, an indent after a new
    // line); they go to the server together.
    if (!m_changesScheduled) {
        m_changesScheduled = true;
        QMetaObject::invokeMethod(this, &CodeEditor::sendPendingChanges, Qt::QueuedConnection);
    }
}

void CodeEditor::sendPendingChanges()
{
    m_changesScheduled = false;
    if (m_pendingChanges.isEmpty())
        return;
    if (m_documentOpen && m_server)
        m_server->didChange(m_path, m_pendingChanges);
    m_pendingChanges.clear();
}

void CodeEditor::applyServerDiagnostics()
{
    clearIndicator(kServerError);
    clearIndicator(kServerWarning);
    m_serverMarkers.clear();
    const QString fallbackSource = m_serverKind ? labelOf(*m_serverKind) : QString();
    for (const LspDiagnostic& diagnostic : std::as_const(m_diagnostics)) {
        if (diagnostic.severity > 2)
            continue;
        m_serverMarkers.append(
            { diagnostic.message, diagnostic.source.isEmpty() ? fallbackSource : diagnostic.source });
        fillIndicator(diagnostic.severity == 1 ? kServerError : kServerWarning,
            positionOfLsp(diagnostic.range.start), positionOfLsp(diagnostic.range.end),
            int(m_serverMarkers.size()));
    }
}

void CodeEditor::onCharAdded(int character)
{
    if (!m_documentOpen || isReadOnly())
        return;
    if (character == '.') {
        requestCompletion();
        return;
    }
    // A word being typed asks too (not a number), once the typing pauses: an answer for a caret
    // that has moved on is dropped anyway, and asking on every key keeps the server busy with
    // answers nobody sees. While the list is up it narrows itself.
    const bool inWord = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
        || character == '_' || character == '$';
    if (inWord && !SendScintilla(SCI_AUTOCACTIVE))
        m_completionDelay->start();
    else
        m_completionDelay->stop();
}

void CodeEditor::requestCompletion()
{
    m_completionDelay->stop();
    if (!m_documentOpen || !m_server)
        return;
    detach(completeAt(int(SendScintilla(SCI_GETCURRENTPOS))));
}

QCoro::Task<> CodeEditor::completeAt(int position)
{
    sendPendingChanges();
    const int request = ++m_completionRequest;
    QPointer<CodeEditor> self(this);
    QPointer<LspClient> client(m_server.get());
    const LspPosition at = lspPositionAt(position);
    const QList<LspCompletionItem> items = co_await client->completion(m_path, at);
    // A newer request, a moved caret or another server make this answer stale.
    if (!self || request != m_completionRequest || !client || client != m_server.get()
        || int(SendScintilla(SCI_GETCURRENTPOS)) != position)
        co_return;
    int start = position;
    while (start > 0 && isIdentifierByte(char(SendScintilla(SCI_GETCHARAT, start - 1))))
        --start;
    // Only what can follow the word typed so far: the list narrows as the user types on, but never
    // widens, and a server offers every global name for a word's first letter.
    const QString prefix = QString::fromUtf8(
        reinterpret_cast<const char*>(SendScintilla(SCI_GETRANGEPOINTER, start, position - start)),
        position - start);
    QStringList labels;
    labels.reserve(items.size());
    for (const LspCompletionItem& item : items) {
        if (!item.label.isEmpty() && !item.label.contains(u'\n')
            && item.label.startsWith(prefix, Qt::CaseInsensitive))
            labels.append(item.label);
    }
    labels.removeDuplicates();
    if (labels.size() > kMaxCompletions)
        labels.resize(kMaxCompletions);
    m_completionLabels = labels;
    if (labels.isEmpty())
        co_return;
    // Scintilla places the list on the screen under the caret and cannot do without one (a
    // window reaching past the screen's edge): no list then.
    const QPoint caret(int(SendScintilla(SCI_POINTXFROMPOSITION, 0, start)),
        int(SendScintilla(SCI_POINTYFROMPOSITION, 0, start)));
    if (!QGuiApplication::screenAt(viewport()->mapToGlobal(caret)))
        co_return;
    SendScintilla(SCI_AUTOCSETSEPARATOR, '\n');
    SendScintilla(SCI_AUTOCSETTYPESEPARATOR, 0x1f);
    SendScintilla(SCI_AUTOCSETORDER, SC_ORDER_PERFORMSORT);
    SendScintilla(SCI_AUTOCSETIGNORECASE, 1);
    SendScintilla(SCI_AUTOCSETMAXHEIGHT, 10);
    SendScintilla(SCI_AUTOCSHOW, position - start, labels.join(u'\n').toUtf8().constData());
}

void CodeEditor::setServerStatus(ServerStatus status, const QString& message)
{
    m_serverStatus = status;
    m_serverMessage = message;
    Q_EMIT serverStatusChanged();
}

void CodeEditor::presentServerState(LanguageServerKind kind, ServerStatus status, const QString& message)
{
    m_serverKind = kind;
    setServerStatus(status, message);
}

} // namespace Velmora
