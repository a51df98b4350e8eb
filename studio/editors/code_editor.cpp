#include "editors/code_editor.h"

#include "themes/app_theme.h"
#include "themes/studio_palette.h"

#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexercss.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerjson.h>
#include <Qsci/qscilexermarkdown.h>
#include <Qsci/qscilexerproperties.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexeryaml.h>

namespace Velmora {

namespace {

/// Dart read by the C-family lexer, which colours its comments, strings and numbers well; only
/// the keywords are Dart's.
class DartLexer : public QsciLexerCPP {
public:
    using QsciLexerCPP::QsciLexerCPP;

    const char* language() const override { return "Dart"; }
    const char* keywords(int set) const override
    {
        if (set == 1) {
            return "abstract as assert async await base break case catch class const continue covariant "
                   "default deferred do dynamic else enum export extends extension external factory "
                   "false final finally for Function get hide if implements import in interface is late "
                   "library mixin new null of on operator part required rethrow return sealed set show "
                   "static super switch sync this throw true try type typedef var void when while with "
                   "yield";
        }
        if (set == 2) {
            return "bool double int num String List Map Set Iterable Future Stream Object Never Null "
                   "Duration DateTime Uri Widget BuildContext State StatelessWidget StatefulWidget";
        }
        return nullptr;
    }
};

QsciLexer* makeLexer(CodeEditor::Language language, QObject* parent)
{
    using Language = CodeEditor::Language;
    switch (language) {
    case Language::dart:
        return new DartLexer(parent);
    case Language::javascript:
    case Language::typescript:
        return new QsciLexerJavaScript(parent);
    case Language::json:
        return new QsciLexerJSON(parent);
    case Language::yaml:
        return new QsciLexerYAML(parent);
    case Language::sql:
        return new QsciLexerSQL(parent);
    case Language::markdown:
        return new QsciLexerMarkdown(parent);
    case Language::html:
        return new QsciLexerHTML(parent);
    case Language::css:
        return new QsciLexerCSS(parent);
    case Language::ini:
        return new QsciLexerProperties(parent);
    case Language::plaintext:
        break;
    }
    return nullptr;
}

/// The palette colour for a lexer style, from what the lexer calls it ("Comment",
/// "Double-quoted string", "Keyword", ...), so every lexer is coloured alike.
QColor colourForStyle(const QString& description, const StudioPalette& palette)
{
    const QString d = description.toLower();
    if (d.contains(QLatin1String("comment")))
        return palette.muted;
    if (d.contains(QLatin1String("unclosed")) || d.contains(QLatin1String("error")))
        return palette.error;
    if (d.contains(QLatin1String("string")) || d.contains(QLatin1String("character"))
        || d.contains(QLatin1String("quoted")) || d.contains(QLatin1String("verbatim")))
        return palette.successText;
    if (d.contains(QLatin1String("number")) || d.contains(QLatin1String("regular expression")))
        return palette.warning;
    if (d.contains(QLatin1String("keyword")) || d.contains(QLatin1String("preprocessor"))
        || d.contains(QLatin1String("directive")))
        return palette.accentText;
    if (d.contains(QLatin1String("property")) || d.contains(QLatin1String("key"))
        || d.contains(QLatin1String("tag")) || d.contains(QLatin1String("attribute"))
        || d.contains(QLatin1String("header")) || d.contains(QLatin1String("section"))
        || d.contains(QLatin1String("selector")))
        return palette.relation;
    if (d.contains(QLatin1String("operator")))
        return palette.textSoft;
    return palette.text;
}

} // namespace

CodeEditor::CodeEditor(QWidget* parent)
    : QsciScintilla(parent)
{
    setUtf8(true);
    setFrameShape(QFrame::NoFrame);
    setWrapMode(QsciScintilla::WrapWord);
    setMarginType(0, QsciScintilla::NumberMargin);
    setMarginLineNumbers(0, true);
    setMarginWidth(1, 0);
    setFolding(QsciScintilla::NoFoldStyle);
    setTabWidth(2);
    setIndentationsUseTabs(false);
    setAutoIndent(true);
    setBraceMatching(QsciScintilla::SloppyBraceMatch);
    setScrollWidthTracking(true);
    setScrollWidth(1);
    applyColours();
    connect(&PaletteNotifier::instance(), &PaletteNotifier::changed, this, &CodeEditor::applyColours);
    // The number margin grows with the line count so the numbers never clip.
    connect(this, &QsciScintilla::linesChanged, this,
        [this] { setMarginWidth(0, QString::number(lines() * 10)); });
}

CodeEditor::~CodeEditor() = default;

CodeEditor::Language CodeEditor::languageFor(const QString& path)
{
    const QString name = QFileInfo(path).fileName().toLower();
    if (name == QLatin1String(".env") || name.startsWith(QLatin1String(".env.")))
        return Language::ini;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return Language::plaintext;
    const QStringView extension = QStringView(name).mid(dot + 1);
    if (extension == u"dart")
        return Language::dart;
    if (extension == u"js" || extension == u"cjs" || extension == u"mjs")
        return Language::javascript;
    if (extension == u"ts")
        return Language::typescript;
    if (extension == u"json")
        return Language::json;
    if (extension == u"yaml" || extension == u"yml")
        return Language::yaml;
    if (extension == u"sql")
        return Language::sql;
    if (extension == u"md")
        return Language::markdown;
    if (extension == u"html")
        return Language::html;
    if (extension == u"css")
        return Language::css;
    return Language::plaintext;
}

QString CodeEditor::languageName(Language language)
{
    switch (language) {
    case Language::dart:
        return QStringLiteral("dart");
    case Language::javascript:
        return QStringLiteral("javascript");
    case Language::typescript:
        return QStringLiteral("typescript");
    case Language::json:
        return QStringLiteral("json");
    case Language::yaml:
        return QStringLiteral("yaml");
    case Language::sql:
        return QStringLiteral("sql");
    case Language::markdown:
        return QStringLiteral("markdown");
    case Language::html:
        return QStringLiteral("html");
    case Language::css:
        return QStringLiteral("css");
    case Language::ini:
        return QStringLiteral("ini");
    case Language::plaintext:
        break;
    }
    return QStringLiteral("plaintext");
}

void CodeEditor::setLanguage(Language language)
{
    if (m_lexer && language == m_language)
        return;
    m_language = language;
    QsciLexer* old = m_lexer;
    m_lexer = makeLexer(language, this);
    setLexer(m_lexer);
    delete old;
    applyColours();
}

void CodeEditor::showFile(const QString& path, const QString& text)
{
    setLanguage(languageFor(path));
    setText(text);
    setMarginWidth(0, QString::number(lines() * 10));
}

void CodeEditor::applyColours()
{
    const StudioPalette& palette = StudioPalette::current();
    // Scintilla takes one family name and sizes in points: give it the family that matched
    // (not the first one asked for) and the size in points, or it falls back to its default.
    QFont font = AppTheme::monospaceFont(kFontSize);
    font.setFamily(QFontInfo(font).family());
    font.setPointSizeF(kFontSize * 72.0 / 96.0);
    if (m_lexer) {
        m_lexer->setDefaultFont(font);
        m_lexer->setDefaultPaper(palette.code);
        m_lexer->setDefaultColor(palette.text);
        m_lexer->setFont(font, -1);
        m_lexer->setPaper(palette.code, -1);
        m_lexer->setColor(palette.text, -1);
        for (int style = 0; style <= QsciScintillaBase::STYLE_MAX; ++style) {
            const QString description = m_lexer->description(style);
            if (!description.isEmpty())
                m_lexer->setColor(colourForStyle(description, palette), style);
        }
    } else {
        setFont(font);
        setPaper(palette.code);
        setColor(palette.text);
    }
    setMarginsFont(font);
    setMarginsBackgroundColor(palette.code);
    setMarginsForegroundColor(palette.faint);
    setCaretForegroundColor(palette.text);
    setSelectionBackgroundColor(palette.selected);
    setSelectionForegroundColor(palette.text);
    setMatchedBraceBackgroundColor(palette.accentSoft);
    setMatchedBraceForegroundColor(palette.accentBright);
    setUnmatchedBraceForegroundColor(palette.error);
    setWhitespaceForegroundColor(palette.faint);
    setIndentationGuidesBackgroundColor(palette.code);
    setIndentationGuidesForegroundColor(palette.divider);
}

} // namespace Velmora
