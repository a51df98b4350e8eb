#pragma once

#include "themes/studio_palette.h"

#include <QWidget>

namespace Velmora {

struct TagStyle {
    QString icon {};
    ColorRef text {};
    ColorRef fill {};
    ColorRef border {};
    ColorRef iconColor {};
    bool monospace = false;
};

/// A 28-high rounded chip with an optional icon and a text cut with an ellipsis when space runs
/// out. Soft text on the raised colour with the strong border unless other colours are given;
/// optionally in the monospace font.
class Tag : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;

    explicit Tag(const QString& text, TagStyle style = {}, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    void setTagStyle(TagStyle style);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont tagFont() const;

    QString m_text;
    TagStyle m_style;
};

} // namespace Velmora
