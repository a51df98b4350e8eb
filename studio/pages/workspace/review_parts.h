#pragma once

#include "themes/studio_palette.h"

#include <QFont>
#include <QLabel>
#include <QWidget>

namespace Velmora {

/// Small pieces the panes of the review share.
namespace ReviewParts {

/// The studio's font at a pixel size and weight.
QFont uiFont(int pixelSize, QFont::Weight weight = QFont::Normal);
/// A label in one of the palette's colours by name, following a change of appearance.
QLabel* tintedLabel(const QString& text, const QString& colorName, QWidget* parent = nullptr);

} // namespace ReviewParts

/// One of the studio's icons at a fixed size in a palette colour, repainted in the colour of the
/// moment.
class IconMark : public QWidget {
    Q_OBJECT
public:
    IconMark(const QString& icon, ColorRef color, int size, QWidget* parent = nullptr);

    void setIcon(const QString& icon, ColorRef color);
    QString icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    ColorRef m_color;
    int m_size;
};

} // namespace Velmora
