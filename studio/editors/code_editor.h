#pragma once

#include <QString>
#include <Qsci/qsciscintilla.h>

class QsciLexer;

namespace Velmora {

/// The studio's code editor: QScintilla in the monospace font with line numbers, coloured from
/// the studio palette (and again whenever the appearance changes), with a lexer chosen from the
/// file's name. Viewers set it read-only.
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

    static constexpr int kFontSize = 14;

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
    /// Puts the file's text in the editor with the language of its name.
    void showFile(const QString& path, const QString& text);

private:
    void applyColours();

    Language m_language = Language::plaintext;
    QsciLexer* m_lexer = nullptr;
};

} // namespace Velmora
