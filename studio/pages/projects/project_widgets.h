#pragma once

#include "widgets/studio/tag.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

class QTimer;

namespace Velmora {

/// A Tag that can be clicked (the tool tag, the starter chips). While not clickable it ignores
/// clicks and keeps the arrow cursor.
class ClickableTag : public Tag {
    Q_OBJECT
public:
    explicit ClickableTag(const QString& text, TagStyle style = {}, QWidget* parent = nullptr);

    bool isClickable() const { return m_clickable; }
    void setClickable(bool clickable);

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_clickable = true;
    bool m_pressed = false;
};

/// One option in the composer's footer: an icon, a small title over its value, and a drop-down
/// mark. Its explanation shows as a tooltip half a second after the pointer comes to rest on it.
/// Highlighted, it is drawn in the accent colours.
class ComposerOption : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kTooltipDelayMs = 500;

    ComposerOption(const QString& icon, const QString& title, QWidget* parent = nullptr);

    void setIconName(const QString& icon);
    void setTitle(const QString& title);
    void setValue(const QString& value);
    /// The tooltip text (also the accessible description).
    void setExplanation(const QString& explanation);
    void setHighlighted(bool highlighted);

    QString iconName() const { return m_icon; }
    QString title() const { return m_title; }
    QString value() const { return m_value; }
    QString explanation() const { return toolTip(); }
    bool isHighlighted() const { return m_highlighted; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont titleFont() const;
    QFont valueFont() const;

    QString m_icon;
    QString m_title;
    QString m_value;
    bool m_highlighted = false;
    bool m_hovered = false;
    QTimer* m_tooltipTimer;
};

/// The five-segment bar of a project card: segments before the stage in the success colour, the
/// stage's own in the accent colour, the rest neutral.
class StageSegments : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSegments = 5;

    explicit StageSegments(int index = 0, QWidget* parent = nullptr);
    int index() const { return m_index; }
    void setIndex(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_index;
};

/// A one-line label that cuts its text with an ellipsis when it does not fit.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, const QString& role = {}, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace Velmora
