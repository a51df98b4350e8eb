/*
 * Wraps QScintilla as the studio's code editor. It picks a lexer from the file name, colours each
 * lexer's styles from the studio palette by their style descriptions, and marks problems with
 * squiggle indicators whose hover text shows the message. openFile loads text without recording
 * undo or reporting an edit, resets the language-server state and starts a server connection for
 * editable files. setProblems and applyMarkers turn check results into ranges through rangeIn,
 * which works on one-based lines and columns, while Scintilla works on zero-based lines and UTF-8
 * byte positions. Save and Run are widget-scoped shortcuts that emit their signals only while the
 * editor is editable.
 */
#include "editors/code_editor.h"

#include "core/detach.h"
#include "services/language_servers/language_servers.h"
#include "services/language_servers/lsp_client.h"
#include "themes/app_theme.h"
#include "themes/studio_palette.h"

#include <QAction>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QTimer>
#include <QToolTip>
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
    // Set 1 is the lexer's primary keyword list and set 2 its secondary list; any other set gets
    // no words.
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

// Returns a new lexer owned by parent, or nullptr for plain text; JavaScript and TypeScript share
// the same lexer class.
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
    // Matching is by substring on the lower-cased description and the first rule wins. "Unclosed
    // string" is therefore coloured as an error, not a string, and "Keyword" takes the keyword
    // colour before the later "key" test could claim it.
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

// Indicator numbers: the check's markers and the server's diagnostics, by severity. Each filled
// range carries the index of its marker plus one, so hovering finds the message.
constexpr int kHoverDelayMs = 400;
// focusReveal tries setFocus up to this many times, once per event-loop pass.
constexpr int kRevealFocusAttempts = 3;

bool isIdentifierChar(QChar c)
{
    // The dollar sign counts because it may appear inside JavaScript and Dart identifiers.
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

bool endsRun(QChar c)
{
    // Ends a run of non-identifier text at a space or separator, so a column on "=>" marks the
    // whole operator.
    return c.isSpace() || c == u';' || c == u',' || c == u')';
}

/// The name in single quotes of a module or package that a message says cannot be found.
std::optional<QString> missingModuleIn(const QString& message)
{
    // Two sentence forms, with the name in group 1 or in group 2: "Cannot find module
    // './util/strings'" and "Package 'http' could not be found".
    static const QRegularExpression pattern(
        QStringLiteral(
            R"((?:cannot|can't|could not|unable to) (?:find|resolve|load) (?:module|package) '([^']+)')"
            R"(|(?:module|package) '([^']+)' (?:(?:cannot|could not) be found|(?:was |is )?not found))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(message);
    if (!match.hasMatch())
        return std::nullopt;
    // Only one alternative can match, so the other alternative's group is empty.
    return match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
}

/// The range rules over a text reached line by line (one-based), so the editor can use its
/// document without copying it whole.
template<typename LineAt>
std::optional<CodeEditor::Range> rangeIn(const Problem& problem, int lineCount, LineAt lineAt)
{
    // A problem with no line is placed only when it names a missing module. The first line that
    // contains the module's last path segment together with "import" or "require" gets it, and the
    // range is then worked out again for that line.
    if (!problem.line) {
        const std::optional<QString> module = missingModuleIn(problem.message);
        if (!module)
            return std::nullopt;
        QString name = *module;
        name.replace(u'\\', u'/');
        const QString segment = name.mid(name.lastIndexOf(u'/') + 1);
        // A name ending in a slash leaves no segment to search for.
        if (segment.isEmpty())
            return std::nullopt;
        for (int line = 1; line <= lineCount; ++line) {
            const QString text = lineAt(line);
            if (text.contains(segment)
                && (text.contains(QLatin1String("import")) || text.contains(QLatin1String("require")))) {
                Problem atLine = problem;
                atLine.line = line;
                // The column is dropped, so the whole trimmed line is marked.
                atLine.column.reset();
                return rangeIn(atLine, lineCount, lineAt);
            }
        }
        return std::nullopt;
    }
    const int line = *problem.line;
    // Lines outside 1 to lineCount give no range.
    if (line < 1 || line > lineCount)
        return std::nullopt;
    QString text = lineAt(line);
    text.remove(u'\r');
    const int length = int(text.size());
    // Columns are one-based and must fall inside the line; the returned end column is exclusive.
    if (problem.column && *problem.column >= 1 && *problem.column <= length) {
        const int start = *problem.column - 1;
        int end = start;
        // From the column, an identifier is marked to its end: column 5 on "let fooBar = 1" gives
        // columns 5 to 11.
        while (end < length && isIdentifierChar(text[end]))
            ++end;
        if (end == start) {
            while (end < length && !endsRun(text[end]))
                ++end;
        }
        // At least one character is marked, for example when the column sits on a space.
        if (end == start)
            end = start + 1;
        return CodeEditor::Range { line, start + 1, end + 1 };
    }
    int first = 0;
    while (first < length && text[first].isSpace())
        ++first;
    // A blank line still marks its first column.
    if (first == length)
        return CodeEditor::Range { line, 1, 2 };
    int last = length - 1;
    while (last > first && text[last].isSpace())
        --last;
    // Without a column, the line is marked from its first to its last non-space character: "  x =
    // 1  " gives columns 3 to 8.
    return CodeEditor::Range { line, first + 1, last + 2 };
}

} // namespace

CodeEditor::CodeEditor(QWidget* parent)
    : QsciScintilla(parent)
    , m_saveAction(new QAction(tr("Save"), this))
    , m_runAction(new QAction(tr("Run"), this))
    , m_completionDelay(new QTimer(this))
{
    // Single-shot: each start of the timer leads to at most one requestCompletion.
    m_completionDelay->setSingleShot(true);
    m_completionDelay->setInterval(kCompletionDelayMs);
    connect(m_completionDelay, &QTimer::timeout, this, &CodeEditor::requestCompletion);
    setUtf8(true);
    setFrameShape(QFrame::NoFrame);
    setWrapMode(QsciScintilla::WrapWord);
    setMarginType(0, QsciScintilla::NumberMargin);
    setMarginLineNumbers(0, true);
    // Margin 1 is hidden and folding is off, so only the line-number margin shows.
    setMarginWidth(1, 0);
    setFolding(QsciScintilla::NoFoldStyle);
    setTabWidth(2);
    setIndentationsUseTabs(false);
    setAutoIndent(true);
    setBraceMatching(QsciScintilla::SloppyBraceMatch);
    setScrollWidthTracking(true);
    // Starting the scroll width at 1 with tracking on lets the horizontal range grow to the
    // longest line shown, rather than keeping a fixed default width.
    setScrollWidth(1);
    applyColours();
    // Colours are applied again whenever the palette changes.
    connect(&PaletteNotifier::instance(), &PaletteNotifier::changed, this, &CodeEditor::applyColours);
    // The number margin grows with the line count so the numbers never clip.
    connect(this, &QsciScintilla::linesChanged, this,
        [this] { setMarginWidth(0, QString::number(lines() * 10)); });

    // Save and Run belong to this editor only: they fire while it has the focus.
    m_saveAction->setObjectName(QStringLiteral("velmora.save"));
    m_saveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_runAction->setObjectName(QStringLiteral("velmora.run"));
    m_runAction->setShortcuts(
        { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) });
    for (QAction* action : { m_saveAction, m_runAction }) {
        action->setShortcutContext(Qt::WidgetShortcut);
        addAction(action);
    }
    // Made read-only after the actions were set: they do nothing.
    connect(m_saveAction, &QAction::triggered, this, [this] {
        if (!isReadOnly())
            Q_EMIT saveRequested();
    });
    connect(m_runAction, &QAction::triggered, this, [this] {
        if (!isReadOnly())
            Q_EMIT runRequested();
    });
    // Brings the actions' enabled state in line with the current flags and the read-only state.
    updateActions();

    // After the mouse rests for kHoverDelayMs, Scintilla sends SCN_DWELLSTART, which shows the
    // marker text at that spot; SCN_DWELLEND hides it again.
    SendScintilla(SCI_SETMOUSEDWELLTIME, kHoverDelayMs);
    connect(this, &QsciScintillaBase::SCN_DWELLSTART, this, &CodeEditor::showHover);
    connect(this, &QsciScintillaBase::SCN_DWELLEND, this, [] { QToolTip::hideText(); });
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
        [this](int position, int type, const char* text, int length, int, int, int, int, int, int) {
            // Only the position, modification type, text and length are passed on.
            onModified(position, type, text, length);
        });
    connect(this, &QsciScintillaBase::SCN_CHARADDED, this, &CodeEditor::onCharAdded);
}

CodeEditor::~CodeEditor()
{
    dispose();
}

CodeEditor::Language CodeEditor::languageFor(const QString& path)
{
    const QString name = QFileInfo(path).fileName().toLower();
    // ".env" and names such as ".env.local" are read as key=value files. Other names go by the
    // part after the last dot, lower-cased, so "Main.DART" is Dart and a name without a dot is
    // plain text.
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
    // Skips only when a lexer already exists for the same language; plain text has no lexer, so
    // setting it always goes through.
    if (m_lexer && language == m_language)
        return;
    m_language = language;
    QsciLexer* old = m_lexer;
    m_lexer = makeLexer(language, this);
    setLexer(m_lexer);
    // The old lexer is deleted only after setLexer has switched to the new one.
    delete old;
    // A new lexer starts with its own colours, so the palette is applied to it again.
    applyColours();
}

void CodeEditor::showFile(const QString& path, const QString& text)
{
    setLanguage(languageFor(path));
    setText(text);
    // The margin is sized for ten times the line count, one digit more than the numbers need.
    setMarginWidth(0, QString::number(lines() * 10));
}

void CodeEditor::openFile(const QString& absolutePath, const QString& text, bool readOnly)
{
    // A server still starting for the previous file is dropped when it arrives.
    ++m_attempt;
    forgetServer();
    m_path = absolutePath;
    setLanguage(languageFor(absolutePath));
    // Read-only is lifted first so that setText can replace the content.
    setReadOnly(false);
    // m_restoring makes onModified ignore the load, so loading is neither tracked nor reported as
    // an edit.
    m_restoring = true;
    setText(text);
    m_restoring = false;
    // Emptying the undo buffer keeps undo from going back past the loaded text.
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    setReadOnly(readOnly);
    setMarginWidth(0, QString::number(lines() * 10));
    updateActions();
    m_serverKind.reset();
    m_serverMessage.clear();
    m_serverStatus = ServerStatus::starting;
    // m_serverKind stays empty for read-only files and for files without a path, so connectServer
    // is not started for them, although the status is still reported.
    if (!readOnly && !absolutePath.isEmpty())
        m_serverKind = serverKindFor(absolutePath);
    // Markers are laid again for the new text with the current problem list.
    applyMarkers();
    Q_EMIT serverStatusChanged();
    if (m_serverKind)
        detach(connectServer());
}

void CodeEditor::setSaveEnabled(bool enabled)
{
    m_saveEnabled = enabled;
    updateActions();
}

void CodeEditor::setRunEnabled(bool enabled)
{
    m_runEnabled = enabled;
    updateActions();
}

void CodeEditor::updateActions()
{
    // Each action is enabled only when its flag is set and the editor is editable.
    m_saveAction->setEnabled(m_saveEnabled && !isReadOnly());
    m_runAction->setEnabled(m_runEnabled && !isReadOnly());
}

void CodeEditor::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Space asks for completion at once, without waiting for the delay, and is not passed on
    // to Scintilla.
    if (event->key() == Qt::Key_Space && (event->modifiers() & Qt::ControlModifier)) {
        requestCompletion();
        event->accept();
        return;
    }
    QsciScintilla::keyPressEvent(event);
}

void CodeEditor::onModified(int position, int type, const char* text, int length)
{
    // Changes made while openFile loads text are ignored.
    if (m_restoring)
        return;
    trackChange(position, type, text, length);
    // edited carries the whole text, so it is built only when something listens, and only for
    // insertions and deletions, not for other modification types such as style changes.
    if ((type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT))
        && isSignalConnected(QMetaMethod::fromSignal(&CodeEditor::edited)))
        Q_EMIT edited(this->text());
}

std::optional<CodeEditor::Range> CodeEditor::rangeOf(const Problem& problem, const QString& text)
{
    // The lookup turns one-based lines into list indexes through line - 1; a trailing newline adds
    // an empty last line.
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    return rangeIn(problem, int(lines.size()), [&](int line) { return lines[line - 1].toString(); });
}

QByteArray CodeEditor::lineBytes(int line) const
{
    // SendScintilla is not const, so the cast lets this read-only query use it.
    auto* self = const_cast<CodeEditor*>(this);
    // Lines here are zero-based, and positions are byte offsets into the UTF-8 document.
    const long start = self->SendScintilla(SCI_POSITIONFROMLINE, line);
    const long end = self->SendScintilla(SCI_GETLINEENDPOSITION, line);
    if (start < 0 || end < start)
        return {};
    const auto* bytes
        = reinterpret_cast<const char*>(self->SendScintilla(SCI_GETRANGEPOINTER, start, end - start));
    return QByteArray(bytes, end - start);
}

QString CodeEditor::lineText(int line) const
{
    return QString::fromUtf8(lineBytes(line));
}

// Converts a one-based column counted in UTF-16 units into a byte position by re-encoding the
// characters before the column as UTF-8: column 2 on "é=1" gives start + 2.
int CodeEditor::positionOfColumn(int line, int column) const
{
    auto* self = const_cast<CodeEditor*>(this);
    const int start = int(self->SendScintilla(SCI_POSITIONFROMLINE, line - 1));
    const QByteArray bytes = lineBytes(line - 1);
    const QString text = QString::fromUtf8(bytes);
    // Columns past the line end count one byte each beyond it, so column 12 on a 10-character
    // ASCII line gives start + 11.
    if (column - 1 >= text.size())
        return start + int(bytes.size()) + (column - 1 - int(text.size()));
    return start + int(text.left(column - 1).toUtf8().size());
}

void CodeEditor::defineIndicators()
{
    const StudioPalette& palette = StudioPalette::current();
    // Check and server indicators of the same severity share a colour but have separate numbers,
    // so each set can be cleared on its own.
    const std::pair<int, QColor> styles[] = {
        { kCheckError, palette.error },
        { kCheckWarning, palette.warning },
        { kServerError, palette.error },
        { kServerWarning, palette.warning },
    };
    for (const auto& [indicator, colour] : styles) {
        SendScintilla(SCI_INDICSETSTYLE, indicator, INDIC_SQUIGGLEPIXMAP);
        SendScintilla(SCI_INDICSETFORE, indicator, colour);
        // The hover style is the same squiggle in the same colour, so hovering does not change the
        // mark's look.
        SendScintilla(SCI_INDICSETHOVERSTYLE, indicator, INDIC_SQUIGGLEPIXMAP);
        SendScintilla(SCI_INDICSETHOVERFORE, indicator, colour);
    }
}

void CodeEditor::clearIndicator(int indicator)
{
    SendScintilla(SCI_SETINDICATORCURRENT, indicator);
    // Clears this indicator over the whole document.
    SendScintilla(SCI_INDICATORCLEARRANGE, 0, SendScintilla(SCI_GETLENGTH));
}

void CodeEditor::fillIndicator(int indicator, int start, int end, int value)
{
    const int length = int(SendScintilla(SCI_GETLENGTH));
    // Positions are clamped to the document first. An empty range anywhere, such as 10 to 10,
    // becomes 9 to 10, and an empty one at position 0 is dropped.
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    if (end == start) {
        // An empty range at the end of the text marks the character before it.
        if (start == 0)
            return;
        --start;
    }
    SendScintilla(SCI_SETINDICATORCURRENT, indicator);
    // The value stored with the range is what markerTextAt reads back at a position.
    SendScintilla(SCI_SETINDICATORVALUE, value);
    SendScintilla(SCI_INDICATORFILLRANGE, start, end - start);
}

void CodeEditor::setProblems(const QList<Problem>& problems)
{
    // An unchanged list does nothing, so repeated identical check results do not redraw the
    // markers.
    if (problems == m_problems)
        return;
    m_problems = problems;
    applyMarkers();
}

void CodeEditor::applyMarkers()
{
    clearIndicator(kCheckError);
    clearIndicator(kCheckWarning);
    // Indicator values are indexes into m_checkMarkers plus one, so the list is rebuilt together
    // with the indicators.
    m_checkMarkers.clear();
    // The Dart server reports what the analyzer would; its diagnostics replace the check's.
    if (m_serverKind == LanguageServerKind::dart && m_documentOpen)
        return;
    // All check problems of a file are labelled with the same source, chosen by the file's
    // extension.
    const QString source = m_path.endsWith(QLatin1String(".dart"), Qt::CaseInsensitive)
        ? QStringLiteral("flutter analyze")
        : QStringLiteral("node");
    const int lineCount = lines();
    for (const Problem& problem : std::as_const(m_problems)) {
        const std::optional<Range> range
            = rangeIn(problem, lineCount, [this](int line) { return lineText(line - 1); });
        if (!range)
            continue;
        m_checkMarkers.append({ problem.message, source });
        // The value is the new list size, which is the index of the marker just added plus one.
        fillIndicator(problem.isError ? kCheckError : kCheckWarning,
            positionOfColumn(range->line, range->startColumn),
            positionOfColumn(range->line, range->endColumn), int(m_checkMarkers.size()));
    }
}

// Collects, for each of the four indicators, the marker at a position as "message (source)", or
// the source alone when the message is empty, one text per line.
QString CodeEditor::markerTextAt(int position) const
{
    auto* self = const_cast<CodeEditor*>(this);
    QStringList texts;
    for (int indicator : { kCheckError, kCheckWarning, kServerError, kServerWarning }) {
        const int value = int(self->SendScintilla(SCI_INDICATORVALUEAT, indicator, position));
        // The two check indicators read m_checkMarkers and the others read m_serverMarkers.
        const QList<Marker>& markers = indicator <= kCheckWarning ? m_checkMarkers : m_serverMarkers;
        // Value 0 means the indicator is not set at that position; values outside the list are
        // skipped as well.
        if (value < 1 || value > markers.size())
            continue;
        const Marker& marker = markers[value - 1];
        const QString text = marker.message.isEmpty()
            ? marker.source
            : marker.message + QStringLiteral(" (") + marker.source + u')';
        // The same text from two indicators is shown once.
        if (!texts.contains(text))
            texts.append(text);
    }
    return texts.join(u'\n');
}

void CodeEditor::showHover(int position, int x, int y)
{
    // A negative position means the mouse is not resting over the text.
    if (position < 0)
        return;
    const QString text = markerTextAt(position);
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(viewport()->mapToGlobal(QPoint(x, y)), text, viewport());
}

void CodeEditor::reveal(const Problem& problem)
{
    const std::optional<Range> range
        = rangeIn(problem, lines(), [this](int line) { return lineText(line - 1); });
    // revealed is emitted on the next event-loop pass whether or not a range was found, so a
    // caller waiting for it always gets it.
    QTimer::singleShot(0, this, [this] { Q_EMIT revealed(); });
    if (!range)
        return;
    const int start = positionOfColumn(range->line, range->startColumn);
    const int end = positionOfColumn(range->line, range->endColumn);
    // Scintilla lines are zero-based, so the range line is reduced by one; a hidden or folded line
    // is brought into view.
    SendScintilla(SCI_ENSUREVISIBLEENFORCEPOLICY, range->line - 1);
    SendScintilla(SCI_SETSEL, start, end);
    // Start is passed as the primary position, so it stays in view when the range is wider than
    // the window.
    SendScintilla(SCI_SCROLLRANGE, end, start);
    focusReveal(kRevealFocusAttempts);
}

void CodeEditor::focusReveal(int attemptsLeft)
{
    // When setFocus does not take, it is tried again on later passes until it does or the attempts
    // run out; with three attempts, at most two retries follow.
    setFocus(Qt::OtherFocusReason);
    if (hasFocus() || attemptsLeft <= 1)
        return;
    QTimer::singleShot(0, this, [this, attemptsLeft] { focusReveal(attemptsLeft - 1); });
}

void CodeEditor::applyColours()
{
    const StudioPalette& palette = StudioPalette::current();
    // Scintilla takes one family name and sizes in points: give it the family that matched
    // (not the first one asked for) and the size in points, or it falls back to its default.
    QFont font = AppTheme::monospaceFont(kFontSize);
    font.setFamily(QFontInfo(font).family());
    // The size is treated as pixels at 96 per inch, so a size of 16 gives 12 points.
    font.setPointSizeF(kFontSize * 72.0 / 96.0);
    if (m_lexer) {
        m_lexer->setDefaultFont(font);
        m_lexer->setDefaultPaper(palette.code);
        m_lexer->setDefaultColor(palette.text);
        // Style -1 applies to every style of the lexer, so font and background are uniform before
        // the per-style colours are set.
        m_lexer->setFont(font, -1);
        m_lexer->setPaper(palette.code, -1);
        m_lexer->setColor(palette.text, -1);
        // Each style the lexer describes gets a palette colour chosen from its description; style
        // numbers without a description keep the colours set above.
        for (int style = 0; style <= QsciScintillaBase::STYLE_MAX; ++style) {
            const QString description = m_lexer->description(style);
            if (!description.isEmpty())
                m_lexer->setColor(colourForStyle(description, palette), style);
        }
    } else {
        // Plain text has no lexer, so the editor itself is styled.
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
    // The indicators are defined again so the squiggles also follow a palette change.
    defineIndicators();
}

} // namespace Velmora
