#pragma once

#include "services/build_errors.h"
#include "services/language_servers/lsp_types.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <Qsci/qsciscintilla.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QAction;
class QLabel;
class QPushButton;
class QTimer;
class QsciLexer;

namespace Velmora {

class LspClient;
class StatusDot;
enum class LanguageServerKind;

/// The studio's code editor: QScintilla in the monospace font with line numbers, coloured from
/// the studio palette (and again whenever the appearance changes), with a lexer chosen from the
/// file's name. Viewers set it read-only.
///
/// An editable file with a language server kind connects to its server: completions (as you
/// type and on Ctrl+Space) and the server's diagnostics. The build check's problems show as
/// markers with their message on hover; with the Dart server connected its own diagnostics
/// replace them. Ctrl+S and Ctrl+Enter raise saveRequested and runRequested when enabled.
class CodeEditor : public QsciScintilla {
    Q_OBJECT
public:
    enum class Language {
        dart,
        javascript,
        typescript,
        json,
        yaml,
        sql,
        markdown,
        html,
        css,
        ini,
        plaintext
    };

    enum class ServerStatus { starting, on, stopped, failed };

    /// A stretch of one line, in one-based columns, `endColumn` just past the last character.
    struct Range {
        int line = 1;
        int startColumn = 1;
        int endColumn = 2;
        bool operator==(const Range&) const = default;
    };

    static constexpr int kFontSize = 14;
    /// How long typing in a word pauses before completions are asked for.
    static constexpr int kCompletionDelayMs = 120;

    explicit CodeEditor(QWidget* parent = nullptr);
    ~CodeEditor() override;

    /// The language of a file, from its lower-cased name: ".env" and ".env.*" files are ini,
    /// everything else goes by extension; unknown extensions are plain text.
    static Language languageFor(const QString& path);
    /// The language's short name ("dart", "javascript", ..., "plaintext").
    static QString languageName(Language language);

    Language language() const { return m_language; }
    /// Colours the text as the language; plain text has no lexer.
    void setLanguage(Language language);
    /// Puts the file's text in the editor with the language of its name (a viewer: no server).
    void showFile(const QString& path, const QString& text);

    /// Opens a file for editing: its text, the language of its name, and, when it is editable
    /// and has a server kind, the server connection. Emits nothing for the text it puts in.
    void openFile(const QString& absolutePath, const QString& text, bool readOnly = false);
    const QString& path() const { return m_path; }

    /// The Save (Ctrl+S) and Run (Ctrl+Enter) actions; off by default and never when read-only.
    void setSaveEnabled(bool enabled);
    void setRunEnabled(bool enabled);

    /// The build check's problems for this file; markers follow when the list differs.
    void setProblems(const QList<Problem>& problems);
    const QList<Problem>& problems() const { return m_problems; }
    /// Scrolls to the problem's range, selects it and focuses the editor; `revealed` follows
    /// after the current frame, also when the problem has no range.
    void reveal(const Problem& problem);

    /// Where a problem sits in the text; none when it cannot be placed.
    static std::optional<Range> rangeOf(const Problem& problem, const QString& text);

    std::optional<LanguageServerKind> serverKind() const { return m_serverKind; }
    ServerStatus serverStatus() const { return m_serverStatus; }
    const QString& serverMessage() const { return m_serverMessage; }
    /// Drops the connection and connects again.
    void restartServer();
    /// Stops the server for good; the editor keeps its text.
    void dispose();

    /// The marker messages under a document position (byte offset), one per line; what the
    /// editor shows on hover.
    QString markerTextAt(int position) const;
    /// The completions last shown, by label.
    const QStringList& completionLabels() const { return m_completionLabels; }
    /// Asks the server for completions at the caret (Ctrl+Space does too).
    void requestCompletion();

    /// Shows a server state without a server: for previews of the status bar.
    void presentServerState(LanguageServerKind kind, ServerStatus status, const QString& message = {});

Q_SIGNALS:
    /// The text changed by the user (never for text the editor was given).
    void edited(const QString& text);
    void saveRequested();
    void runRequested();
    void revealed();
    void serverStatusChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Indicator numbers: the check's markers and the server's diagnostics, by severity. Each
    // filled range carries the index of its marker plus one, so hovering finds the message.
    static constexpr int kCheckError = 8;
    static constexpr int kCheckWarning = 9;
    static constexpr int kServerError = 10;
    static constexpr int kServerWarning = 11;

    struct Marker {
        QString message;
        QString source;
    };

    void applyColours();
    void defineIndicators();
    void updateActions();
    void onModified(int position, int type, const char* text, int length);
    void onCharAdded(int character);
    void showHover(int position, int x, int y);
    void applyMarkers();
    void applyServerDiagnostics();
    void fillIndicator(int indicator, int start, int end, int value);
    void clearIndicator(int indicator);
    void setServerStatus(ServerStatus status, const QString& message = {});
    QString lineText(int line) const;
    QByteArray lineBytes(int line) const;
    int positionOfColumn(int line, int column) const;
    void focusReveal(int attemptsLeft);

    // Server connection, in code_editor_server.cpp.
    static std::optional<LanguageServerKind> serverKindFor(const QString& path);
    void trackChange(int position, int type, const char* text, int length);
    QCoro::Task<> connectServer();
    void forgetServer();
    void sendPendingChanges();
    QCoro::Task<> completeAt(int position);
    LspPosition lspPositionAt(int position);
    int positionOfLsp(LspPosition position) const;

    Language m_language = Language::plaintext;
    QsciLexer* m_lexer = nullptr;
    QString m_path;
    QList<Problem> m_problems;
    std::optional<LanguageServerKind> m_serverKind;
    ServerStatus m_serverStatus = ServerStatus::starting;
    QString m_serverMessage;
    std::unique_ptr<LspClient> m_server;
    int m_connections = 0;
    bool m_disposed = false;
    bool m_restoring = false;
    bool m_saveEnabled = false;
    bool m_runEnabled = false;
    QAction* m_saveAction;
    QAction* m_runAction;
    QList<Marker> m_checkMarkers;
    QList<Marker> m_serverMarkers;
    QList<LspDiagnostic> m_diagnostics;
    // Incremental changes waiting for the server, sent once per turn of the event loop.
    QList<LspTextChange> m_pendingChanges;
    bool m_changesScheduled = false;
    bool m_documentOpen = false;
    int m_attempt = 0;
    int m_completionRequest = 0;
    QTimer* m_completionDelay;
    QStringList m_completionLabels;
};

/// The line under an editor with a language server: a dot and the server's state, with
/// "Restart" when it stopped or failed. 32 high.
class ServerStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit ServerStatusBar(CodeEditor* editor, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    QPointer<CodeEditor> m_editor;
    StatusDot* m_dot;
    QLabel* m_text;
    QPushButton* m_restart;
};

/// A code editor with its server status bar under it (shown only when the file has a server).
class CodeEditorPane : public QWidget {
    Q_OBJECT
public:
    explicit CodeEditorPane(QWidget* parent = nullptr);
    CodeEditor* editor() const { return m_editor; }
    ServerStatusBar* statusBar() const { return m_statusBar; }

private:
    CodeEditor* m_editor;
    ServerStatusBar* m_statusBar;
};

} // namespace Velmora
