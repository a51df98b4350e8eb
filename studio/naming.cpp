/*
 * Turns free text into identifier forms: slugify keeps ASCII letters and digits and joins their
 * runs with one underscore, and pascalCase capitalises underscore-separated words.
 */
#include "naming.h"

#include <QStringList>

namespace Velmora {

QString slugify(const QString& text)
{
    const QString lower = text.trimmed().toLower();
    QString slug;
    slug.reserve(lower.size());
    bool pendingSeparator = false;
    for (const QChar c : lower) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
            // A separator is written only between kept characters, so leading or trailing
            // punctuation leaves no "_" (" a-b " -> "a_b"); non-ASCII letters such as "é" count as
            // separators.
            if (pendingSeparator && !slug.isEmpty())
                slug += QLatin1Char('_');
            pendingSeparator = false;
            slug += c;
        } else {
            pendingSeparator = true;
        }
    }
    return slug.isEmpty() ? QStringLiteral("app") : slug;
}

QString pascalCase(const QString& text)
{
    QString result;
    const QStringList parts = text.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    // The split skips empty parts, so part.front() always has a character.
    for (const QString& part : parts)
        result += part.front().toUpper() + part.mid(1);
    return result;
}

} // namespace Velmora
