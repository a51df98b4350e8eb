#pragma once

#include "services/line_diff/line_diff.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QList>
#include <QSet>

class QLabel;

namespace Velmora {

/// A line diff as a scrolling list of rows in the studio's mono font: the new line's number in a
/// right-aligned gutter, a sign column ("+", "−" or blank) and the line's text on one line,
/// faded at the right edge where it runs on. Added and removed rows take the palette's diff
/// colours.
///
/// Only the rows in sight are painted, so a diff of any length scrolls as smoothly as a short
/// one. The rows scroll sideways; the gutter and the signs stay.
///
/// The first row of each hunk carries a small control that leaves the hunk out or takes it
/// back in; clicking it emits `hunkToggled`, and the owner answers with `setLeftOut`. A hunk left
/// out (or every hunk, while the whole file is left out) is drawn muted, its added rows struck
/// through. A diff that was too large to compare shows kDiffTooLargeMessage above its rows.
class DiffView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kFontSize = 14;
    static constexpr qreal kLineHeight = 1.55;
    static constexpr int kGutterWidth = 48;
    static constexpr int kSignWidth = 26;

    explicit DiffView(QWidget* parent = nullptr);

    /// Shows the rows and hunks of a diff from the top.
    void setDiff(const DiffResult& result, const QList<DiffHunk>& hunks);
    /// The hunks (by index) left out; while `fileIncluded` is false every hunk counts as left out.
    void setLeftOut(const QSet<int>& leftOut, bool fileIncluded = true);

    const QList<DiffLine>& lines() const { return m_lines; }
    qsizetype rowCount() const { return m_lines.size(); }
    const QList<DiffHunk>& hunks() const { return m_hunks; }
    qsizetype hunkCount() const { return m_hunks.size(); }
    bool isHunkIncluded(int hunk) const;
    bool showsTooLargeNote() const;
    /// The height of one row, in pixels.
    int lineHeight() const { return m_lineHeight; }
    /// Scrolls so that the row is in sight.
    void ensureRowVisible(qsizetype row);
    /// The hunk's control in the viewport's coordinates; empty while its first row is out of sight.
    QRect hunkControlRect(int hunk) const;

Q_SIGNALS:
    void hunkToggled(int hunk, bool include);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct RowColors;
    RowColors colorsFor(const DiffLine& line, bool muted) const;
    int hunkAt(qsizetype row) const;
    int hunkControlAt(const QPoint& point) const;
    QString controlText(int hunk) const;
    void paintControl(QPainter& painter, int hunk, const QRect& rect, const QColor& rowBackground) const;
    void layoutNote();
    void updateScrollBars();
    void restyle();

    QList<DiffLine> m_lines;
    QList<DiffHunk> m_hunks;
    QSet<int> m_leftOut;
    bool m_fileIncluded = true;
    bool m_tooLarge = false;
    qsizetype m_widestColumns = 0;

    QFont m_font;
    QFont m_gutterFont; // smaller than the text's when the numbers would not fit the gutter
    QFont m_struckFont;
    QFont m_controlFont;
    int m_lineHeight = 22;
    qreal m_charWidth = 8;
    int m_hoveredControl = -1;
    int m_pressedControl = -1;
    QLabel* m_note;
};

} // namespace Velmora
