#pragma once

#include <QPlainTextEdit>

namespace Velmora {

/// A plain-text field that is `minLines` high and grows with its text (wrapped lines counted)
/// up to `maxLines`, then scrolls. Tab moves the focus on; Ctrl + Enter asks for the text to be
/// sent.
class GrowingTextField : public QPlainTextEdit {
    Q_OBJECT
public:
    GrowingTextField(int minLines, int maxLines, const QString& hint = {}, QWidget* parent = nullptr);

    int minLines() const { return m_minLines; }
    int maxLines() const { return m_maxLines; }
    /// The lines shown now, between the least and the most.
    int shownLines() const { return m_lines; }
    int heightForLines(int lines) const;

Q_SIGNALS:
    /// Ctrl + Enter was pressed.
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitHeight();

    int m_minLines;
    int m_maxLines;
    int m_lines;
};

} // namespace Velmora
