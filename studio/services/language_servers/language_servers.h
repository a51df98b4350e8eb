#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace Velmora {

class LspClient;

/// The servers the code editor talks to, in this order.
enum class LanguageServerKind { dart, javascript };

/// "Dart analysis" or "JavaScript language service".
QString labelOf(LanguageServerKind kind);

/// A server that cannot be found or installed; the message says why in a sentence.
class LanguageServerUnavailable : public std::runtime_error {
public:
    explicit LanguageServerUnavailable(const QString& message)
        : std::runtime_error(message.toStdString())
    { }
    QString message() const { return QString::fromStdString(what()); }
};

/// Finds or installs the language servers and starts them. The Dart analysis server comes from
/// the user's Flutter; the TypeScript language server (which serves JavaScript too) is installed
/// once, at pinned versions, under the studio's own data folder.
class LanguageServers {
public:
    /// By the lower-cased extension: ".dart" is Dart; ".js", ".mjs", ".cjs" are JavaScript.
    static std::optional<LanguageServerKind> kindFor(const QString& path);

    /// Starts the server for the file and returns it started, not yet initialised. Throws
    /// LanguageServerUnavailable when it cannot be found, installed or started.
    static QCoro::Task<std::unique_ptr<LspClient>> start(LanguageServerKind kind, QString filePath);

    /// The first folder from the file's own upwards that holds the marker file; the file's own
    /// folder when none does.
    static QString rootFor(const QString& filePath, const QString& marker);

    /// The Dart executable: under a "flutter" on PATH its cache/dart-sdk/bin/dart, else the first
    /// "dart" on PATH. Looked up once per run; a failure is remembered too and thrown as
    /// LanguageServerUnavailable.
    static QString dartExecutable();
    /// The TypeScript server's entry script, installed first when missing or when the installed
    /// folder holds another lockfile than the one the studio ships (`npm ci` into a folder beside
    /// it, moved into place once complete). One attempt at a time is shared by every caller; a
    /// failed one is forgotten so the next start tries again.
    static QCoro::Task<QString> typescriptEntry();
    /// `language-servers/typescript` under the studio's data folder.
    static QString typescriptFolder();
    /// The entry script installed in a folder, when it exists there.
    static std::optional<QString> entryScriptIn(const QString& folder);

    /// Forgets what was looked up (tests change PATH and the data folder).
    static void forgetLookups();
};

} // namespace Velmora
