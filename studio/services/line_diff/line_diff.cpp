// How the diff is computed.
//
// The result is the walk over the table L of suffix LCS lengths (L[i][j] = the LCS of a[i..] and
// b[j..]): from (0, 0), equal lines are unchanged; otherwise the walk adds b[j] when
// L[i+1][j] < L[i][j+1] and removes a[i] on a tie or when removing is better. The walk never
// reads L directly, only that one comparison, so the table keeps one bit per cell: "add here".
//
// Three things keep it small without changing a single row of the result:
// - The common prefix is emitted as unchanged and left out of the table: the walk takes those
//   lines one by one anyway, and the suffix LCS lengths past them do not depend on them. The
//   common suffix is not trimmed: L counts it, so trimming it changes where ties fall
//   (a = [A, X] against b = [X, B, X]).
// - The lengths are filled from the bottom right with two rolling rows; only the bits stay.
// - Only a band of diagonals (k = j - i) is filled. With n and m the lines left after the
//   prefix, Δ = m - n and D = n + m - 2·LCS the number of lines added and removed, an optimal
//   path from a cell on diagonal k with d edits left stays within diagonals
//   [(k + Δ - d) / 2, (k + Δ + d) / 2]. The walk follows an optimal path from (0, 0), so every
//   cell it visits, and the best paths of each neighbour it compares that is on an optimal
//   path, stay within [(Δ - D) / 2, (Δ + D) / 2]. Filling that band with everything outside it
//   treated as unreachable gives those neighbours their exact lengths; a neighbour off every
//   optimal path may come out shorter than it is, which keeps it the smaller of the two. So
//   every comparison the walk makes comes out as on the full table. D is not known in advance:
//   the band for a guess g yields an upper bound on D, and once that bound is at most g, the
//   band covered the one D needs and the bits are exact; otherwise the guess grows. The first
//   guess adds a margin to a lower bound on D: every copy of a line that one side has more often
//   than the other is added or removed.
//
// The cell cap applies to the band that D needs; above it the file is shown replaced whole.

#include "services/line_diff/line_diff.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Velmora {

namespace {

/// Extra diagonals on each side of the first guess, so that files with a few moved lines get
/// their diff in one pass.
constexpr qsizetype kFirstMargin = 64;

QStringList splitLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    return text.split(u'\n');
}

/// The diagonals [lo, hi] filled for a guess g of the edit count, clipped to the grid.
struct Band {
    qsizetype lo = 0;
    qsizetype hi = 0;

    qsizetype width() const { return hi - lo + 1; }
};

qsizetype floorHalf(qsizetype x)
{
    return x >= 0 ? x / 2 : -((-x + 1) / 2);
}

qsizetype ceilHalf(qsizetype x)
{
    return -floorHalf(-x);
}

Band bandFor(qsizetype guess, qsizetype n, qsizetype m)
{
    const qsizetype delta = m - n;
    return Band { std::max(-n, floorHalf(delta - guess)), std::min(m, ceilHalf(delta + guess)) };
}

/// One bit per cell of the band, packed row after row: cell (i, k) is bit i * width + k - lo.
class DirectionTable {
public:
    DirectionTable(qsizetype rows, qsizetype width)
        : m_width(width)
        , m_bits(size_t((cells(rows, width) + 63) / 64), 0)
    { }

    static qint64 cells(qsizetype rows, qsizetype width) { return qint64(rows) * width; }

    void setAdd(qsizetype row, qsizetype column)
    {
        const qint64 bit = qint64(row) * m_width + column;
        m_bits[size_t(bit / 64)] |= std::uint64_t(1) << (bit % 64);
    }
    bool add(qsizetype row, qsizetype column) const
    {
        const qint64 bit = qint64(row) * m_width + column;
        return (m_bits[size_t(bit / 64)] >> (bit % 64)) & 1;
    }

private:
    qsizetype m_width;
    std::vector<std::uint64_t> m_bits;
};

/// Fills the band's direction bits for a against b (line ids) and returns the LCS length of the
/// paths that stay inside the band.
int fillBand(const std::vector<int>& a, const std::vector<int>& b, Band band, DirectionTable& table)
{
    const qsizetype n = qsizetype(a.size());
    const qsizetype m = qsizetype(b.size());
    const qsizetype lo = band.lo;
    // Rows indexed by diagonal: slot k - lo + 1. Slots 0 and width + 1 lie outside the band and
    // stay -1, which no path takes. Every other slot a row reads was written by its own row or
    // the row below.
    std::vector<int> below(size_t(band.width() + 2), -1);
    std::vector<int> row(below.size(), -1);
    for (qsizetype k = lo; k <= band.hi; ++k) {
        const qsizetype j = n + k;
        if (j >= 0 && j <= m)
            below[size_t(k - lo + 1)] = 0;
    }
    for (qsizetype i = n - 1; i >= 0; --i) {
        const qsizetype top = std::min(band.hi, m - i);
        const qsizetype bottom = std::max(lo, -i);
        qsizetype k = top;
        if (i + k == m) {
            row[size_t(k - lo + 1)] = 0; // column m: nothing left of b
            --k;
        }
        const int ai = a[size_t(i)];
        for (; k >= bottom; --k) {
            const size_t slot = size_t(k - lo + 1);
            if (ai == b[size_t(i + k)]) {
                row[slot] = below[slot] + 1;
                continue;
            }
            const int removing = below[slot - 1];
            const int adding = row[slot + 1];
            if (removing < adding) {
                row[slot] = adding;
                table.setAdd(i, k - lo);
            } else {
                row[slot] = removing;
            }
        }
        std::swap(row, below);
    }
    return below[size_t(-lo + 1)];
}

/// The direction bits of the band the diff of a and b needs, or none when that band has more
/// than `cellCap` cells. `lowerBound` is a lower bound on the lines added and removed.
struct Directions {
    Band band;
    DirectionTable table;
    qsizetype common = 0; // the LCS length
};

std::optional<Directions> directionsWithin(
    const std::vector<int>& a, const std::vector<int>& b, qsizetype lowerBound, qint64 cellCap)
{
    const qsizetype n = qsizetype(a.size());
    const qsizetype m = qsizetype(b.size());
    const auto cells
        = [&](qsizetype guess) { return DirectionTable::cells(n, bandFor(guess, n, m).width()); };
    qsizetype failed = lowerBound - 1; // every guess up to here is known to be short of the edits
    qsizetype guess = lowerBound + kFirstMargin;
    for (;;) {
        if (cells(guess) > cellCap) {
            // The widest band under the cap, unless even the narrowest one left is over it.
            qsizetype low = failed + 1, high = guess - 1;
            if (low > high || cells(low) > cellCap)
                return std::nullopt;
            while (low < high) {
                const qsizetype middle = low + (high - low + 1) / 2;
                if (cells(middle) <= cellCap)
                    low = middle;
                else
                    high = middle - 1;
            }
            guess = low;
        }
        const Band band = bandFor(guess, n, m);
        DirectionTable table(n, band.width());
        const qsizetype common = fillBand(a, b, band, table);
        const qsizetype edits = n + m - 2 * common;
        if (edits <= guess || (band.lo == -n && band.hi == m))
            return Directions { band, std::move(table), common };
        failed = guess;
        guess = std::max(guess + 1, std::min(2 * guess, edits));
    }
}

DiffLine added(const QString& text, qsizetype index)
{
    return DiffLine { DiffKind::added, text, int(index + 1) };
}

DiffLine removed(const QString& text)
{
    return DiffLine { DiffKind::removed, text, std::nullopt };
}

} // namespace

QString diffKindName(DiffKind kind)
{
    switch (kind) {
    case DiffKind::added:
        return QStringLiteral("added");
    case DiffKind::removed:
        return QStringLiteral("removed");
    case DiffKind::unchanged:
        break;
    }
    return QStringLiteral("unchanged");
}

QString DiffLine::toString() const
{
    return diffKindName(kind) + u':' + (newLine ? QString::number(*newLine) : QStringLiteral("-")) + u':'
        + text;
}

DiffSummary DiffSummary::of(const QList<DiffLine>& lines)
{
    DiffSummary summary;
    for (const DiffLine& line : lines) {
        if (line.kind == DiffKind::added)
            ++summary.added;
        else if (line.kind == DiffKind::removed)
            ++summary.removed;
    }
    return summary;
}

DiffResult compareLines(const QString& before, const QString& after, qint64 cellCap)
{
    const QStringList oldLines = splitLines(before);
    const QStringList newLines = splitLines(after);
    DiffResult result;
    QList<DiffLine>& lines = result.lines;

    qsizetype prefix = 0;
    while (prefix < oldLines.size() && prefix < newLines.size() && oldLines[prefix] == newLines[prefix])
        ++prefix;
    const qsizetype n = oldLines.size() - prefix;
    const qsizetype m = newLines.size() - prefix;

    // Each distinct line past the prefix gets a number, so the table compares ints; the counts
    // per line give a lower bound on the edits.
    QHash<QString, int> ids;
    ids.reserve(n + m);
    std::vector<qsizetype> balance; // old copies minus new copies, by id
    std::vector<int> a(static_cast<size_t>(n)), b(static_cast<size_t>(m));
    const auto idOf = [&](const QString& line) {
        auto it = ids.constFind(line);
        if (it == ids.constEnd()) {
            it = ids.insert(line, int(balance.size()));
            balance.push_back(0);
        }
        return *it;
    };
    for (qsizetype i = 0; i < n; ++i) {
        a[size_t(i)] = idOf(oldLines[prefix + i]);
        ++balance[size_t(a[size_t(i)])];
    }
    for (qsizetype j = 0; j < m; ++j) {
        b[size_t(j)] = idOf(newLines[prefix + j]);
        --balance[size_t(b[size_t(j)])];
    }

    std::optional<Directions> directions;
    if (n > 0 && m > 0) {
        qsizetype lowerBound = 0;
        for (const qsizetype difference : balance)
            lowerBound += difference < 0 ? -difference : difference;
        directions = directionsWithin(a, b, lowerBound, cellCap);
        result.tooLarge = !directions;
    }

    if (result.tooLarge) {
        lines.reserve(oldLines.size() + newLines.size());
        for (const QString& line : oldLines)
            lines.append(removed(line));
        for (qsizetype j = 0; j < newLines.size(); ++j)
            lines.append(added(newLines[j], j));
        return result;
    }

    lines.reserve(prefix + n + m - (directions ? directions->common : 0));
    for (qsizetype i = 0; i < prefix; ++i)
        lines.append(DiffLine { DiffKind::unchanged, newLines[i], int(i + 1) });
    qsizetype i = 0, j = 0;
    while (i < n && j < m) {
        if (a[size_t(i)] == b[size_t(j)]) {
            lines.append(DiffLine { DiffKind::unchanged, newLines[prefix + j], int(prefix + j + 1) });
            ++i;
            ++j;
            continue;
        }
        Q_ASSERT(j - i >= directions->band.lo && j - i <= directions->band.hi);
        if (directions->table.add(i, j - i - directions->band.lo)) {
            lines.append(added(newLines[prefix + j], prefix + j));
            ++j;
        } else {
            lines.append(removed(oldLines[prefix + i]));
            ++i;
        }
    }
    for (; i < n; ++i)
        lines.append(removed(oldLines[prefix + i]));
    for (; j < m; ++j)
        lines.append(added(newLines[prefix + j], prefix + j));
    return result;
}

QList<DiffLine> diffLines(const QString& before, const QString& after)
{
    return compareLines(before, after).lines;
}

QList<DiffHunk> diffHunks(const QList<DiffLine>& lines)
{
    QList<DiffHunk> hunks;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == DiffKind::unchanged)
            continue;
        if (!hunks.isEmpty() && hunks.last().first + hunks.last().count == i)
            ++hunks.last().count;
        else
            hunks.append({ i, 1 });
    }
    return hunks;
}

QString composeHunks(const QList<DiffLine>& lines, const QSet<int>& leftOut)
{
    // Texts split at every "\n" and join back the same way, so the rows kept give the bytes back.
    QStringList kept;
    kept.reserve(lines.size());
    int hunk = -1;
    bool inHunk = false;
    for (const DiffLine& line : lines) {
        if (line.kind == DiffKind::unchanged) {
            inHunk = false;
            kept.append(line.text);
            continue;
        }
        if (!inHunk) {
            inHunk = true;
            ++hunk;
        }
        const bool taken = !leftOut.contains(hunk);
        if ((line.kind == DiffKind::added) == taken)
            kept.append(line.text);
    }
    return kept.join(u'\n');
}

} // namespace Velmora
