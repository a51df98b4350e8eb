#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

/// The line diff the review shows for each proposed file: a longest-common-subsequence diff over
/// whole lines. Where two orders are equally good, removed lines come before the added lines
/// that replace them. Pure functions, safe to run on any thread.
namespace Velmora {

enum class DiffKind { added, removed, unchanged };

/// "added", "removed" or "unchanged".
QString diffKindName(DiffKind kind);

/// One row of a line diff.
struct DiffLine {
    DiffKind kind = DiffKind::unchanged;
    QString text; // the line without its line break
    std::optional<int> newLine; // 1-based number in the new text; none for removed lines

    /// The form for logs: "added:2:text", "removed:-:text", "unchanged:3:text".
    QString toString() const;
    bool operator==(const DiffLine&) const = default;
};

/// How many lines a diff adds and removes.
struct DiffSummary {
    int added = 0;
    int removed = 0;

    static DiffSummary of(const QList<DiffLine>& lines);
    bool operator==(const DiffSummary&) const = default;
};

/// A diff and whether the file was too large to compare line by line.
struct DiffResult {
    QList<DiffLine> lines;
    /// Set when the comparison would need a table above the cell cap: `lines` then hold every
    /// old line removed followed by every new line added.
    bool tooLarge = false;
};

/// The most cells (one bit each) a comparison's direction table may have: 62.5 MB.
inline constexpr qint64 kDiffCellCap = 500'000'000;

/// What the review says about a file shown replaced whole.
inline constexpr const char* kDiffTooLargeMessage
    = "This file is too large to compare line by line, so it is shown replaced whole.";

/// The diff of two texts, or the file replaced whole when its comparison needs more than
/// `cellCap` cells. It needs (old lines past the common leading lines) × (lines added and
/// removed + 1) cells, and none when either text ends within the common leading lines.
DiffResult compareLines(const QString& before, const QString& after, qint64 cellCap = kDiffCellCap);

/// The rows of compareLines(before, after) with the default cap.
QList<DiffLine> diffLines(const QString& before, const QString& after);

/// One change of a diff: a run of added and removed rows between unchanged ones.
struct DiffHunk {
    qsizetype first = 0; // index of its first row
    qsizetype count = 0; // rows in it

    bool operator==(const DiffHunk&) const = default;
};

/// The hunks of a diff, in order.
QList<DiffHunk> diffHunks(const QList<DiffLine>& lines);

/// The text a diff gives with some of its hunks left out (by their index among diffHunks):
/// unchanged rows, the added rows of the hunks taken and the removed rows of those left out.
/// None left out gives the new text, all of them the old one, byte for byte.
QString composeHunks(const QList<DiffLine>& lines, const QSet<int>& leftOut);

} // namespace Velmora
