/*
 * Escapes text one character at a time for a single-quoted Dart or JavaScript literal: a switch
 * handles the fixed escapes, and a category check handles the rest.
 */
#include "services/scaffold/literal_text.h"

namespace Velmora::Internal {

QString literalBody(const QString& text, bool escapeDollar)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1String("\\\\");
            continue;
        case u'\'':
            out += QLatin1String("\\'");
            continue;
        case u'\n':
            out += QLatin1String("\\n");
            continue;
        case u'\r':
            out += QLatin1String("\\r");
            continue;
        case u'\t':
            out += QLatin1String("\\t");
            continue;
        // Dart reads a bare $ as interpolation, so with escapeDollar set "$x" becomes "\$x";
        // without it the dollar is copied as is.
        case u'$':
            out += escapeDollar ? QLatin1String("\\$") : QLatin1String("$");
            continue;
        default:
            break;
        }
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph) {
            out += QLatin1String("\\u{") + QString::number(c.unicode(), 16).toUpper() + QLatin1Char('}');
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace Velmora::Internal
