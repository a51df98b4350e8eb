/*
 * Implements a terminal line's cell storage and its sparse combining marks. reset and setWidth
 * refill or resize the cell vector in place, and setWidth also drops marks beyond the new width.
 * trimmedLength and writtenLength scan back from the right edge to find where the text ends,
 * treating a wide character's tail as part of the character before it. appendText turns cells into
 * a QString and appends any marks after their base character. Marks live in a list of column and
 * text pairs that is allocated on first use and freed again once empty.
 */
#include "terminal_line.h"

#include <algorithm>
#include <climits>

namespace Velmora {

void TerminalLine::reset(int columns, const TerminalCell& blank)
{
    // assign refills the existing vector and does not shrink its capacity, so a reused line keeps
    // its storage.
    cells.assign(size_t(columns), blank);
    marks.reset();
    wrapped = false;
}

void TerminalLine::setWidth(int columns, const TerminalCell& blank)
{
    if (columns < size()) {
        cells.resize(size_t(columns));
        // If the last kept cell is the head of a wide character, its tail was cut off, so the head
        // is blanked. For example, cutting 10 columns to 5 with a wide character at columns 4 and
        // 5 blanks column 4.
        if (!cells.empty() && cells.back().isWide())
            cells.back() = blank;
        // The INT_MAX bound removes the marks of every column from `columns` onward.
        removeMarks(columns, INT_MAX);
    } else if (columns > size()) {
        cells.resize(size_t(columns), blank);
    }
}

int TerminalLine::trimmedLength() const
{
    int length = size();
    while (length > 0) {
        const TerminalCell& cell = cells[size_t(length - 1)];
        if (!cell.isBlank() && !cell.isWideTail())
            break;
        // The tail of a wide character belongs to the character before it.
        if (cell.isWideTail() && length >= 2 && !cells[size_t(length - 2)].isEmpty())
            break;
        --length;
    }
    return length;
}

int TerminalLine::writtenLength() const
{
    int length = size();
    while (length > 0) {
        const TerminalCell& cell = cells[size_t(length - 1)];
        // Only never-written (empty) cells are trimmed here. Spaces stop the scan, unlike in
        // trimmedLength.
        if (!cell.isEmpty())
            break;
        if (cell.isWideTail() && length >= 2 && !cells[size_t(length - 2)].isEmpty())
            break;
        --length;
    }
    return length;
}

void TerminalLine::appendText(QString& out, int from, int to) const
{
    from = std::max(from, 0);
    to = std::min(to, size());
    for (int column = from; column < to; ++column) {
        const TerminalCell& cell = cells[size_t(column)];
        if (cell.isWideTail())
            continue;
        const char32_t point = cell.codePoint();
        // Code point 0 marks an empty cell, which reads as a space.
        if (point == 0) {
            out.append(QLatin1Char(' '));
            continue;
        }
        appendCodePoint(out, point);
        // Marks are looked up only for cells flagged Combining, so plain cells skip the search.
        if (cell.code & TerminalCell::Combining) {
            if (const std::u32string* extra = marksAt(column)) {
                for (const char32_t mark : *extra)
                    appendCodePoint(out, mark);
            }
        }
    }
}

void TerminalLine::setMarks(int column, const uint32_t* chars)
{
    std::u32string text;
    // `chars` must be zero-terminated, because copying stops at the first 0.
    for (const uint32_t* point = chars; *point; ++point)
        text.push_back(char32_t(*point));
    if (!marks)
        marks = std::make_unique<Marks>();
    // An existing entry for the column is replaced, so each column has at most one entry.
    for (auto& entry : *marks) {
        if (entry.first == column) {
            entry.second = std::move(text);
            return;
        }
    }
    marks->emplace_back(column, std::move(text));
}

void TerminalLine::removeMarks(int from, int to)
{
    if (!marks)
        return;
    // The range is half-open: columns in [from, to) lose their marks.
    std::erase_if(*marks, [from, to](const auto& entry) { return entry.first >= from && entry.first < to; });
    // The list is freed once empty, so marksAt is just a null check on lines without marks.
    if (marks->empty())
        marks.reset();
}

const std::u32string* TerminalLine::marksAt(int column) const
{
    if (!marks)
        return nullptr;
    for (const auto& entry : *marks) {
        if (entry.first == column)
            return &entry.second;
    }
    return nullptr;
}

} // namespace Velmora
