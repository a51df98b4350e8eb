#pragma once

#include "terminal_cell.h"

#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Velmora {

/// One line of the terminal: its cells, the combining marks of the few cells that have any, and
/// whether it continues the line above (the text ran past the right edge and wrapped here).
///
/// Lines live in the buffer's ring and are reused when the ring turns over, so a line's cell
/// storage is allocated once and then only refilled.
/// Appends one code point to a string, as a surrogate pair when it needs one (no allocation once
/// the string has room).
inline void appendCodePoint(QString& out, char32_t point)
{
    if (point < 0x10000) {
        out.append(QChar(char16_t(point)));
    } else {
        out.append(QChar(QChar::highSurrogate(point)));
        out.append(QChar(QChar::lowSurrogate(point)));
    }
}

struct TerminalLine {
    using Marks = std::vector<std::pair<int, std::u32string>>;

    std::vector<TerminalCell> cells;
    std::unique_ptr<Marks> marks;
    /// A soft wrap: this line is the continuation of the line above.
    bool wrapped = false;

    int size() const { return int(cells.size()); }

    /// Blank cells across `columns`, no marks, not wrapped. Keeps the cell storage.
    void reset(int columns, const TerminalCell& blank);
    /// Pads with blanks or cuts to `columns` (a double-width character cut in half is blanked).
    void setWidth(int columns, const TerminalCell& blank);

    /// Cells up to and including the last one that is not blank (neither empty nor a space).
    int trimmedLength() const;
    /// Cells up to and including the last one ever written (spaces kept). Used for lines that
    /// wrap onto the next one: a space written at the edge is part of the text.
    int writtenLength() const;
    bool isBlank() const { return trimmedLength() == 0; }

    /// Appends the text of the cells [from, to): empty cells read as spaces, the tail of a
    /// double-width character is skipped, combining marks follow their character.
    void appendText(QString& out, int from, int to) const;

    void setMarks(int column, const uint32_t* chars);
    void removeMarks(int from, int to);
    const std::u32string* marksAt(int column) const;
};

} // namespace Velmora
