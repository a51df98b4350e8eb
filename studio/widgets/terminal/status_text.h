#pragma once

#include "themes/studio_palette.h"

#include <QWidget>

#include <functional>

namespace Velmora {

/// One line of text in a colour of the palette, cut with an ellipsis when it lacks room. With a
/// click action it shows a pointing hand and runs the action when clicked.
class StatusText : public QWidget {
    Q_OBJECT
public:
    explicit StatusText(const QString& text = {}, ColorRef color = "muted", QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    void setColor(ColorRef color);
    void setUnderline(bool underline);
    /// The monospaced face (GeistMono, else the system's monospaced font).
    void setMonospace(bool monospace);
    void setOnClick(std::function<void()> onClick);
    bool isClickable() const { return bool(m_onClick); }
    /// The text as painted now, ellipsis included.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_text;
    ColorRef m_color;
    std::function<void()> m_onClick;
};

} // namespace Velmora
