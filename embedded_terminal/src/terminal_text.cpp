// Reading text back from the emulator's buffer: lines, ranges, the whole buffer and the last
// line of output. Soft-wrapped lines are joined again.
#include "terminal_emulator.h"

#include <algorithm>
#include <climits>

namespace Velmora {

int TerminalEmulator::lineIndex(qint64 absoluteLine) const
{
    const TerminalBuffer& buf = buffer();
    return int(std::clamp<qint64>(absoluteLine - buf.droppedCount(), 0, buf.lineCount() - 1));
}

QString TerminalEmulator::lineText(int index) const
{
    const TerminalLine& line = buffer().line(index);
    QString text;
    line.appendText(text, 0, line.trimmedLength());
    return text;
}

namespace {

// Text of line `index` for reading back: a line that the next one continues keeps every cell
// written (a space at the wrap is part of the text); any other line loses trailing blanks.
int readableLength(const TerminalBuffer& buffer, int index)
{
    const TerminalLine& line = buffer.line(index);
    const bool continues = index + 1 < buffer.lineCount() && buffer.line(index + 1).wrapped;
    return continues ? line.writtenLength() : line.trimmedLength();
}

} // namespace

QString TerminalEmulator::text(const TerminalRange& range) const
{
    const TerminalRange r = range.normalized();
    const TerminalBuffer& buf = buffer();
    if (r.end.line < buf.droppedCount())
        return {};
    int first = lineIndex(r.start.line);
    int startColumn = r.start.line < buf.droppedCount() ? 0 : r.start.column;
    const int last = lineIndex(r.end.line);
    int endColumn = r.end.line >= buf.droppedCount() + buf.lineCount() ? INT_MAX : r.end.column;
    QString out;
    for (int i = first; i <= last; ++i) {
        const int length = readableLength(buf, i);
        const int from = i == first ? startColumn : 0;
        const int to = i == last ? std::min(endColumn, length) : length;
        buf.line(i).appendText(out, from, to);
        if (i < last && !buf.line(i + 1).wrapped)
            out.append(QLatin1Char('\n'));
    }
    return out;
}

QString TerminalEmulator::bufferText() const
{
    const TerminalBuffer& buf = buffer();
    QString out;
    const int count = buf.lineCount();
    for (int i = 0; i < count; ++i) {
        buf.line(i).appendText(out, 0, readableLength(buf, i));
        if (i + 1 < count && !buf.line(i + 1).wrapped)
            out.append(QLatin1Char('\n'));
    }
    return out;
}

QString TerminalEmulator::readLastLine() const
{
    const TerminalBuffer& buf = buffer();
    if (buf.lineCount() == 0)
        return {};
    int index = std::clamp(cursor().row + buf.historyCount(), 0, buf.lineCount() - 1);
    for (int attempt = 0; attempt < 50 && index >= 0; ++attempt) {
        int first = index;
        while (first > 0 && buf.line(first).wrapped)
            --first;
        QString joined;
        for (int i = first; i <= index; ++i) {
            const TerminalLine& line = buf.line(i);
            line.appendText(joined, 0, i < index ? line.writtenLength() : line.trimmedLength());
        }
        joined = joined.trimmed();
        if (!joined.isEmpty())
            return joined;
        index = first - 1;
    }
    return {};
}

} // namespace Velmora
