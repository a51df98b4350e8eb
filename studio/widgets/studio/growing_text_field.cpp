/*
 * Keeps a plain-text editor's height matched to how many lines it shows. fitHeight counts the
 * laid-out lines of every block, clamps the count between the minimum and the maximum, and fixes
 * the height from heightForLines. It runs again on every content change, on resize (wrapping
 * depends on width) and on a font or style change. Ctrl+Enter becomes the submitted signal instead
 * of a new line.
 */
#include "widgets/studio/growing_text_field.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace Velmora {

GrowingTextField::GrowingTextField(int minLines, int maxLines, const QString& hint, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_minLines(minLines)
    , m_maxLines(maxLines)
    , m_lines(minLines)
{
    setPlaceholderText(hint);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(heightForLines(m_minLines));
    connect(document(), &QTextDocument::contentsChanged, this, &GrowingTextField::fitHeight);
}

// Example: 3 lines at a line spacing of 18, a document margin of 4 and zero contents margins give
// 3*18 + 8 + 0 + 12 = 74 px.
int GrowingTextField::heightForLines(int lines) const
{
    const QMargins margins = contentsMargins();
    return lines * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) + margins.top()
        + margins.bottom() + 12;
}

void GrowingTextField::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers().testFlag(Qt::ControlModifier)) {
        event->accept();
        Q_EMIT submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void GrowingTextField::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    fitHeight(); // wrapping follows the width
}

void GrowingTextField::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitHeight();
}

void GrowingTextField::fitHeight()
{
    // Wrapped lines count: the layout knows how many lines each block takes.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    m_lines = std::clamp(lines, m_minLines, m_maxLines);
    setFixedHeight(heightForLines(m_lines));
}

} // namespace Velmora
