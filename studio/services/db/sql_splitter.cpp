#include "services/db/sql_splitter.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace Velmora {

namespace {

using Char = char16_t;

// The characters that can change what the scanner is inside of. Everything else is copied.
template<DbType Kind>
constexpr std::array<bool, 128> kSpecial = [] {
    std::array<bool, 128> table {};
    const auto mark = [&](std::initializer_list<char> chars) {
        for (const char c : chars)
            table[static_cast<unsigned char>(c)] = true;
    };
    if constexpr (Kind == DbType::mysql)
        mark({ ';', '-', '#', '/', '\'', '"', '`' });
    else
        mark({ ';', '-', '/', '\'', '"', '$' });
    return table;
}();

template<DbType Kind> inline bool isSpecial(Char c)
{
    return c < 128 && kSpecial<Kind>[c];
}

inline bool isSpace(Char c)
{
    if (c < 128)
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    return QChar::isSpace(c);
}

inline bool isAsciiLetter(Char c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

inline bool isDigit(Char c)
{
    return c >= u'0' && c <= u'9';
}

// PostgreSQL takes every non-ASCII character as a letter of a word.
inline bool isTagStart(Char c)
{
    return isAsciiLetter(c) || c == u'_' || c >= 128;
}

inline bool isTagChar(Char c)
{
    return isTagStart(c) || isDigit(c);
}

/// A character that may stand inside a word (an identifier or a keyword); words may hold "$".
inline bool isWordChar(Char c)
{
    return isTagChar(c) || c == u'$';
}

/// The index of the newline that ends a line comment, or n.
inline qsizetype lineEnd(const Char* s, qsizetype i, qsizetype n)
{
    while (i < n && s[i] != u'\n')
        ++i;
    return i;
}

/// The index of the "*/" at or after i, or -1.
inline qsizetype closingComment(const Char* s, qsizetype i, qsizetype n)
{
    for (; i + 1 < n; ++i) {
        if (s[i] == u'*' && s[i + 1] == u'/')
            return i;
    }
    return -1;
}

/// Just after the quoted section opening at i, or n when it never closes.
inline qsizetype quotedEnd(const Char* s, qsizetype i, qsizetype n)
{
    const Char quote = s[i];
    const bool escapes = quote != u'`'; // a backslash is an ordinary character between backticks
    ++i;
    while (i < n) {
        const Char c = s[i];
        if (c == quote) {
            if (i + 1 < n && s[i + 1] == quote) {
                i += 2; // a doubled quote stands for itself
                continue;
            }
            return i + 1;
        }
        i += (c == u'\\' && escapes) ? 2 : 1;
    }
    return n;
}

/// PostgreSQL: just after the '…' or "…" section opening at i, or n when it never closes.
/// A backslash escapes only in an E'…' string.
inline qsizetype pgQuotedEnd(const Char* s, qsizetype i, qsizetype n, bool escapes)
{
    const Char quote = s[i];
    ++i;
    while (i < n) {
        const Char c = s[i];
        if (c == quote) {
            if (i + 1 < n && s[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        i += (escapes && c == u'\\') ? 2 : 1;
    }
    return n;
}

/// true when the single quote at i ends an E prefix that is a word of its own (E'…', e'…').
inline bool hasEscapePrefix(const Char* s, qsizetype i, qsizetype codeFrom)
{
    const qsizetype e = i - 1;
    if (e < codeFrom || (s[e] != u'E' && s[e] != u'e'))
        return false;
    return e == codeFrom || !isWordChar(s[e - 1]);
}

/// Just after the "$tag$" (or "$$") that opens at i, or -1 when none does: a "$" glued to a
/// word belongs to the word, and "$1" is a parameter.
inline qsizetype dollarTagEnd(const Char* s, qsizetype i, qsizetype n, qsizetype codeFrom)
{
    if (i > codeFrom && isWordChar(s[i - 1]))
        return -1;
    qsizetype j = i + 1;
    if (j < n && isTagStart(s[j])) {
        ++j;
        while (j < n && isTagChar(s[j]))
            ++j;
    }
    return (j < n && s[j] == u'$') ? j + 1 : -1;
}

/// Just after the tag that closes the dollar-quoted body whose opening tag spans
/// [open, tagEnd), or n when it never closes.
inline qsizetype dollarQuotedEnd(const Char* s, qsizetype open, qsizetype tagEnd, qsizetype n)
{
    const qsizetype length = tagEnd - open;
    for (qsizetype i = tagEnd; i + length <= n; ++i) {
        if (s[i] == u'$' && std::equal(s + i + 1, s + i + length, s + open + 1))
            return i + length;
    }
    return n;
}

/// Just after the quoted section that opens at i, or i + 1 when none does.
template<DbType Kind> inline qsizetype skipQuoted(const Char* s, qsizetype i, qsizetype n, qsizetype codeFrom)
{
    const Char c = s[i];
    if constexpr (Kind == DbType::mysql) {
        Q_UNUSED(codeFrom);
        return (c == u'\'' || c == u'"' || c == u'`') ? quotedEnd(s, i, n) : i + 1;
    } else {
        if (c == u'\'')
            return pgQuotedEnd(s, i, n, hasEscapePrefix(s, i, codeFrom));
        if (c == u'"')
            return pgQuotedEnd(s, i, n, false);
        if (c == u'$') {
            const qsizetype tagEnd = dollarTagEnd(s, i, n, codeFrom);
            return tagEnd < 0 ? i + 1 : dollarQuotedEnd(s, i, tagEnd, n);
        }
        return i + 1;
    }
}

template<DbType Kind> inline bool opensQuoted(Char c)
{
    if constexpr (Kind == DbType::mysql)
        return c == u'\'' || c == u'"' || c == u'`';
    else
        return c == u'\'' || c == u'"' || c == u'$';
}

enum class ScanEnd { other, lineComment, blockComment };

/// Walks a script, calling `onSemicolon(index)` for each semicolon outside comments and
/// quoted sections. Returns what the scan was inside of when the text ran out.
template<DbType Kind, typename OnSemicolon> ScanEnd scan(const Char* s, qsizetype n, OnSemicolon onSemicolon)
{
    qsizetype i = 0;
    // Where the code since the last comment or quoted section begins: PostgreSQL's E prefix
    // and words glued to a "$" are only looked for from there.
    [[maybe_unused]] qsizetype codeFrom = 0;
    while (i < n) {
        while (i < n && !isSpecial<Kind>(s[i]))
            ++i;
        if (i == n)
            break;
        switch (s[i]) {
        case u';':
            onSemicolon(i);
            ++i;
            break;
        case u'-':
            if (i + 1 < n && s[i + 1] == u'-') {
                i = lineEnd(s, i + 2, n);
                if (i == n)
                    return ScanEnd::lineComment;
                if constexpr (Kind == DbType::postgres)
                    codeFrom = i;
            } else {
                ++i;
            }
            break;
        case u'#': // only special on MySQL
            i = lineEnd(s, i + 1, n);
            if (i == n)
                return ScanEnd::lineComment;
            break;
        case u'/':
            if (i + 1 < n && s[i + 1] == u'*') {
                const qsizetype close = closingComment(s, i + 2, n);
                if (close < 0)
                    return ScanEnd::blockComment;
                i = close + 2;
                if constexpr (Kind == DbType::postgres)
                    codeFrom = i;
            } else {
                ++i;
            }
            break;
        default: // a quote (or a "$" that may open a dollar tag); one that never closes runs to the end
            if constexpr (Kind == DbType::mysql) {
                i = quotedEnd(s, i, n);
            } else {
                const qsizetype end = skipQuoted<Kind>(s, i, n, codeFrom);
                if (end > i + 1)
                    codeFrom = end;
                i = end;
            }
            break;
        }
    }
    return ScanEnd::other;
}

inline const Char* chars(QStringView text)
{
    return reinterpret_cast<const Char*>(text.utf16());
}

template<DbType Kind> QStringList split(const QString& script)
{
    QStringList statements;
    // Large scripts would otherwise copy the list as it grows; untouched capacity costs nothing.
    statements.reserve(script.size() / 64);
    const QStringView all(script);
    qsizetype start = 0;
    const auto take = [&](qsizetype end) {
        const QStringView statement = all.mid(start, end - start).trimmed();
        if (!statement.isEmpty() && Internal::_hasCode(statement, Kind))
            statements.append(statement.toString());
        start = end + 1;
    };
    scan<Kind>(chars(all), all.size(), take);
    take(all.size());
    return statements;
}

template<DbType Kind> bool hasCode(QStringView text)
{
    // Block comments (shortest "/* */" spans, across lines) count as a space; then line
    // comments that open a line or follow white space run to the end of their line. Once a
    // "/*" has no "*/" after it, no later block comment can close either.
    const Char* s = chars(text);
    const qsizetype n = text.size();
    bool blocksPossible = true;
    bool afterSpace = true;
    const auto skipBlock = [&](qsizetype& i) {
        if (!blocksPossible || s[i] != u'/' || i + 1 >= n || s[i + 1] != u'*')
            return false;
        const qsizetype close = closingComment(s, i + 2, n);
        if (close < 0) {
            blocksPossible = false;
            return false;
        }
        i = close + 2;
        return true;
    };

    qsizetype i = 0;
    while (i < n) {
        if (skipBlock(i)) {
            afterSpace = true;
            continue;
        }
        const Char c = s[i];
        const bool hash = Kind == DbType::mysql && c == u'#';
        if (afterSpace && (hash || (c == u'-' && i + 1 < n && s[i + 1] == u'-'))) {
            // A block comment inside the line comment is a space too, and may hide its newline.
            i += hash ? 1 : 2;
            while (i < n && s[i] != u'\n') {
                if (!skipBlock(i))
                    ++i;
            }
            continue;
        }
        if (!isSpace(c))
            return true;
        afterSpace = true;
        ++i;
    }
    return false;
}

/// The index of the first character after i that is neither white space nor inside a comment.
template<DbType Kind> qsizetype skipSpaceAndComments(const Char* s, qsizetype i, qsizetype n)
{
    while (i < n) {
        if (isSpace(s[i])) {
            ++i;
        } else if ((s[i] == u'-' && i + 1 < n && s[i + 1] == u'-')
            || (Kind == DbType::mysql && s[i] == u'#')) {
            i = lineEnd(s, i, n);
        } else if (s[i] == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const qsizetype close = closingComment(s, i + 2, n);
            i = close < 0 ? n : close + 2;
        } else {
            break;
        }
    }
    return i;
}

/// true when the word (in capitals) stands at i, in any case, not followed by more of a word.
inline bool wordAt(const Char* s, qsizetype i, qsizetype n, QLatin1StringView word)
{
    if (i + word.size() > n)
        return false;
    for (qsizetype k = 0; k < word.size(); ++k) {
        const Char c = s[i + k];
        const Char upper = (c >= u'a' && c <= u'z') ? Char(c - (u'a' - u'A')) : c;
        if (upper != Char(word[k].unicode()))
            return false;
    }
    return i + word.size() == n || !isWordChar(s[i + word.size()]);
}

template<DbType Kind> bool dropsTable(QStringView statement)
{
    const Char* s = chars(statement);
    const qsizetype n = statement.size();
    const qsizetype drop = skipSpaceAndComments<Kind>(s, 0, n);
    if (!wordAt(s, drop, n, QLatin1StringView("DROP")))
        return false;
    const qsizetype table = skipSpaceAndComments<Kind>(s, drop + 4, n);
    return table > drop + 4 && wordAt(s, table, n, QLatin1StringView("TABLE"));
}

template<DbType Kind> QString keepAllButDropTables(const QString& script)
{
    const QStringList statements = split<Kind>(script);
    if (statements.isEmpty())
        return script;
    QString out;
    for (const QString& statement : statements) {
        if (dropsTable<Kind>(statement))
            continue;
        out += statement;
        // A statement that ends in a line comment would swallow its own semicolon.
        if (scan<Kind>(chars(statement), statement.size(), [](qsizetype) {}) == ScanEnd::lineComment)
            out += QLatin1Char('\n');
        out += QLatin1String(";\n");
    }
    return out;
}

template<DbType Kind> qsizetype indexOutsideQuotes(QStringView text)
{
    const Char* s = chars(text);
    const qsizetype n = text.size();
    qsizetype i = 0;
    qsizetype codeFrom = 0;
    while (i < n) {
        const Char c = s[i];
        if (c == u'(')
            return i;
        if (opensQuoted<Kind>(c)) {
            const qsizetype end = skipQuoted<Kind>(s, i, n, codeFrom);
            if (end > i + 1)
                codeFrom = end;
            i = end;
        } else {
            ++i;
        }
    }
    return -1;
}

} // namespace

QStringList splitSqlStatements(const QString& script, DbType kind)
{
    return kind == DbType::postgres ? split<DbType::postgres>(script) : split<DbType::mysql>(script);
}

QString withoutDropTables(const QString& script, DbType kind)
{
    return kind == DbType::postgres ? keepAllButDropTables<DbType::postgres>(script)
                                    : keepAllButDropTables<DbType::mysql>(script);
}

namespace Internal {

bool _hasCode(QStringView text, DbType kind)
{
    return kind == DbType::postgres ? hasCode<DbType::postgres>(text) : hasCode<DbType::mysql>(text);
}

qsizetype _skipQuoted(QStringView text, qsizetype index, DbType kind, qsizetype codeFrom)
{
    return kind == DbType::postgres ? skipQuoted<DbType::postgres>(chars(text), index, text.size(), codeFrom)
                                    : skipQuoted<DbType::mysql>(chars(text), index, text.size(), codeFrom);
}

bool _opensQuoted(QChar c, DbType kind)
{
    return kind == DbType::postgres ? opensQuoted<DbType::postgres>(c.unicode())
                                    : opensQuoted<DbType::mysql>(c.unicode());
}

qsizetype _indexOutsideQuotes(QStringView text, DbType kind)
{
    return kind == DbType::postgres ? indexOutsideQuotes<DbType::postgres>(text)
                                    : indexOutsideQuotes<DbType::mysql>(text);
}

bool endsInLineComment(QStringView text, DbType kind)
{
    const auto ignore = [](qsizetype) {};
    const ScanEnd end = kind == DbType::postgres ? scan<DbType::postgres>(chars(text), text.size(), ignore)
                                                 : scan<DbType::mysql>(chars(text), text.size(), ignore);
    return end == ScanEnd::lineComment;
}

bool beginsWithDropTable(QStringView statement, DbType kind)
{
    return kind == DbType::postgres ? dropsTable<DbType::postgres>(statement)
                                    : dropsTable<DbType::mysql>(statement);
}

} // namespace Internal

} // namespace Velmora
