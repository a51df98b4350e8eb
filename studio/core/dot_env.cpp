/*
 * Parses `.env` text by running one multiline pattern over the whole text. Each match gives a key,
 * the written text and a value with one pair of surrounding quotes removed. Inside double quotes,
 * \n and \r are expanded into line breaks. A later line for the same key replaces the earlier
 * entry. quote does the reverse and picks a form that parse reads back unchanged.
 */
#include "core/dot_env.h"

#include <QRegularExpression>

namespace Velmora {

namespace {

// The line pattern of dotenv 16, unchanged: JavaScript's \w is [A-Za-z0-9_], and in both
// dialects \s takes line breaks and [^'] takes any character but the quote.
const QRegularExpression& linePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?:^|^)\s*(?:export\s+)?([A-Za-z0-9_.-]+)(?:\s*=\s*?|:\s+?))"
                       R"((\s*'(?:\\'|[^'])*'|\s*"(?:\\"|[^"])*"|\s*`(?:\\`|[^`])*`|[^#\r\n]+)?)"
                       R"(\s*(?:#.*)?(?:$|$))"),
        QRegularExpression::MultilineOption);
    return pattern;
}

// Non-ASCII characters always need quotes; ASCII letters, digits and the listed punctuation may
// stand bare.
bool isBare(QChar c)
{
    if (c.unicode() >= 0x80)
        return false;
    return c.isLetterOrNumber() || QStringLiteral("_.,:/@+*%=-").contains(c);
}

} // namespace

DotEnv DotEnv::parse(const QString& source)
{
    QString text = source;
    // \r\n is replaced before a lone \r, so "a\r\nb" becomes "a\nb", not "a\n\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));

    DotEnv env;
    auto it = linePattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        Entry entry;
        entry.key = match.captured(1);
        entry.text = match.captured(2).trimmed();
        QString value = entry.text;
        const QChar quote = value.isEmpty() ? QChar() : value.front();
        // Quotes are removed only when both ends match: `"abc` keeps its quote and `"` alone stays
        // as it is.
        if (value.size() >= 2 && (quote == u'\'' || quote == u'"' || quote == u'`') && value.back() == quote)
            value = value.mid(1, value.size() - 2);
        if (quote == u'"')
            value.replace(QStringLiteral("\\n"), QStringLiteral("\n"))
                .replace(QStringLiteral("\\r"), QStringLiteral("\r"));
        entry.value = value;

        // Removing the earlier entry before appending moves a repeated key to its last position:
        // A=1, B=2, A=3 gives B=2, A=3.
        env.m_entries.removeIf([&](const Entry& earlier) { return earlier.key == entry.key; });
        env.m_entries.append(std::move(entry));
    }
    return env;
}

const DotEnv::Entry* DotEnv::find(const QString& key) const
{
    for (const Entry& entry : m_entries) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

std::optional<QString> DotEnv::value(const QString& key) const
{
    const Entry* entry = find(key);
    return entry ? std::optional<QString>(entry->value) : std::nullopt;
}

std::optional<QString> DotEnv::quote(const QString& value)
{
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        return std::nullopt;
    if (std::all_of(value.begin(), value.end(), isBare))
        return value;
    const auto wrapped = [&](QChar quote) { return quote + value + quote; };
    // Single quotes come first because parse changes nothing inside them: "a b" becomes 'a b'.
    if (!value.contains(QLatin1Char('\'')))
        return wrapped(u'\'');
    // Double quotes turn the two characters \n and \r into line breaks.
    if (!value.contains(QLatin1Char('"')) && !value.contains(QStringLiteral("\\n"))
        && !value.contains(QStringLiteral("\\r")))
        return wrapped(u'"');
    // Backticks are used when single and double quotes are both ruled out, as in it's "x".
    if (!value.contains(QLatin1Char('`')))
        return wrapped(u'`');
    return std::nullopt;
}

} // namespace Velmora
