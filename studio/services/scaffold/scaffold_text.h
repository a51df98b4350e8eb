#pragma once

#include <QList>
#include <QString>

#include <algorithm>
#include <utility>

// Small text helpers of the scaffold's writers.
namespace Velmora::ScaffoldText {

/// The text without its leading whitespace: how template text goes into a file.
inline QString withoutLeadingSpace(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    return text.mid(start);
}

/// Replaces each placeholder ("{{API_PORT}}") everywhere it occurs, as plain text, in one pass:
/// a value that holds a placeholder's name (a title "{{ASSETS}}") stays as it is.
inline QString fill(const QString& text, const QList<std::pair<QString, QString>>& values)
{
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype open = text.indexOf(QLatin1String("{{"), from);
        if (open < 0)
            break;
        const auto found = std::find_if(values.begin(), values.end(),
            [&](const auto& value) { return QStringView(text).sliced(open).startsWith(value.first); });
        if (found == values.end()) {
            out += QStringView(text).sliced(from, open + 2 - from);
            from = open + 2;
            continue;
        }
        out += QStringView(text).sliced(from, open - from);
        out += found->second;
        from = open + found->first.size();
    }
    out += QStringView(text).sliced(from);
    return out;
}

} // namespace Velmora::ScaffoldText
