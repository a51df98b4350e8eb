#include "editors/code_editor.h"
#include "services/language_servers/lsp_client.h"

namespace Velmora {

// The basic editor: no server connection yet.

std::optional<LanguageServerKind> CodeEditor::serverKindFor(const QString&)
{
    return std::nullopt;
}

QCoro::Task<> CodeEditor::connectServer()
{
    co_return;
}

void CodeEditor::forgetServer()
{
    m_documentOpen = false;
}

void CodeEditor::trackChange(int, int, const char*, int)
{ }

void CodeEditor::onCharAdded(int)
{ }

void CodeEditor::requestCompletion()
{ }

void CodeEditor::restartServer()
{ }

void CodeEditor::dispose()
{
    m_disposed = true;
    forgetServer();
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
