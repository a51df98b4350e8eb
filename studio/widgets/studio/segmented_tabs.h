#pragma once

#include <QStringList>
#include <QWidget>

namespace Velmora {

/// A row of labels, 32 high, the selected one on the selected colour in the main text colour and
/// the others muted. Tapping a label reports its index; the owner decides what is selected.
class SegmentedTabs : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;

    explicit SegmentedTabs(QStringList labels, int selected = 0, QWidget* parent = nullptr);

    int selected() const { return m_selected; }
    void setSelected(int index);
    QStringList labels() const { return m_labels; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void tapped(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QList<QRect> segments() const;
    int indexAt(const QPoint& point) const;

    QStringList m_labels;
    int m_selected = 0;
    int m_hovered = -1;
};

} // namespace Velmora
