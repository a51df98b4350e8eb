#pragma once

#include <QList>
#include <QString>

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

/// Replaces each placeholder ("{{API_PORT}}") everywhere it occurs, as plain text.
inline QString fill(QString text, const QList<std::pair<QString, QString>>& values)
{
    for (const auto& [placeholder, value] : values)
        text.replace(placeholder, value);
    return text;
}

} // namespace Velmora::ScaffoldText
