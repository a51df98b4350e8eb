#include "services/db/sql_splitter.h"

#include <array>

namespace Velmora {

namespace {

using Char = char16_t;

// The characters that can change what the scanner is inside of. Everything else is copied.
constexpr std::array<bool, 128> kSpecial = [] {
    std::array<bool, 128> table {};
    for (const char c : { ';', '-', '#', '/', '\'', '"', '`' })
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

inline bool isSpecial(Char c)
{
    return c < 128 && kSpecial[c];
}

inline bool isSpace(Char c)
{
    if (c < 128)
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    return QChar::isSpace(c);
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

enum class ScanEnd { other, lineComment, blockComment };

/// Walks a script, calling `onSemicolon(index)` for each semicolon outside comments and
/// quoted sections. Returns what the scan was inside of when the text ran out.
template<typename OnSemicolon> ScanEnd scan(const Char* s, qsizetype n, OnSemicolon onSemicolon)
{
    qsizetype i = 0;
    while (i < n) {
        while (i < n && !isSpecial(s[i]))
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
            } else {
                ++i;
            }
            break;
        case u'#':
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
            } else {
                ++i;
            }
            break;
        default: // a quote; one that never closes runs to the end
            i = quotedEnd(s, i, n);
            break;
        }
    }
    return ScanEnd::other;
}

inline const Char* chars(QStringView text)
{
    return reinterpret_cast<const Char*>(text.utf16());
}

} // namespace

QStringList splitSqlStatements(const QString& script, DbType kind)
{
    Q_UNUSED(kind);
    QStringList statements;
    // Large scripts would otherwise copy the list as it grows; untouched capacity costs nothing.
    statements.reserve(script.size() / 64);
    const QStringView all(script);
    qsizetype start = 0;
    const auto take = [&](qsizetype end) {
        const QStringView statement = all.mid(start, end - start).trimmed();
        if (!statement.isEmpty() && Internal::_hasCode(statement))
            statements.append(statement.toString());
        start = end + 1;
    };
    scan(chars(all), all.size(), take);
    take(all.size());
    return statements;
}

namespace Internal {

bool _hasCode(QStringView text)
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
        if (afterSpace && (c == u'#' || (c == u'-' && i + 1 < n && s[i + 1] == u'-'))) {
            // A block comment inside the line comment is a space too, and may hide its newline.
            i += c == u'#' ? 1 : 2;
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

qsizetype _skipQuoted(QStringView text, qsizetype index)
{
    return quotedEnd(chars(text), index, text.size());
}

qsizetype _indexOutsideQuotes(QStringView text)
{
    const Char* s = chars(text);
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const Char c = s[i];
        if (c == u'(')
            return i;
        if (c == u'\'' || c == u'"' || c == u'`')
            i = quotedEnd(s, i, n);
        else
            ++i;
    }
    return -1;
}

bool endsInLineComment(QStringView text)
{
    return scan(chars(text), text.size(), [](qsizetype) {}) == ScanEnd::lineComment;
}

} // namespace Internal

QString withoutDropTables(const QString& script, DbType kind)
{
    // Filled in with the dialect-aware scanner.
    Q_UNUSED(kind);
    return script;
}

} // namespace Velmora
