#pragma once

#include "themes/studio_palette.h"

#include <QFrame>
#include <QIcon>
#include <QScrollArea>
#include <QString>

#include <functional>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace Velmora {

/// Small factories for the studio's standard pieces. Looks come from the application style
/// sheet (AppTheme) through the `role` and `kind` properties set here.

/// Sets a style property and re-applies the style sheet to the widget.
void setStyleProperty(QWidget* widget, const char* name, const QString& value);

/// A label in one of the text roles ("title", "heading", "strong", "soft", "muted", "faint",
/// "accent", "error", "success"); empty for body text.
QLabel* makeLabel(const QString& text, const QString& role = {}, QWidget* parent = nullptr);
/// makeLabel that wraps its text onto as many lines as it needs.
QLabel* makeWrappedLabel(const QString& text, const QString& role = {}, QWidget* parent = nullptr);
/// A push button of a kind: empty (outlined), "filled", "text", "danger" or "dangerFilled".
QPushButton* makeButton(
    const QString& text, const QString& kind = {}, const QString& icon = {}, QWidget* parent = nullptr);
/// A square icon button with a tooltip, 32 across unless told.
QToolButton* makeIconButton(
    const QString& icon, const QString& tooltip, int size = 32, QWidget* parent = nullptr);

/// A rounded card on the surface colour (or the given colour) with padding. With `onTap` set,
/// the card shows a pointing hand and runs it when clicked.
class StudioCard : public QFrame {
    Q_OBJECT
public:
    explicit StudioCard(QWidget* parent = nullptr);

    void setColor(ColorRef color);
    void setBorderColor(ColorRef color);
    void setRadius(int radius);
    void setPadding(int padding);
    void setOnTap(std::function<void()> onTap);

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ColorRef m_color;
    ColorRef m_border;
    int m_radius = 12;
    std::function<void()> m_onTap;
    bool m_hovered = false;
    bool m_pressed = false;
};

/// The text in upper case in a small muted style (or the given colour), above a group.
class SectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit SectionLabel(const QString& text, ColorRef color = {}, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    QString m_text;
    ColorRef m_color;
};

/// A 56-high bar holding a row of widgets, on the chrome colour with a divider below.
class PanelBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    explicit PanelBar(QWidget* parent = nullptr);
    QHBoxLayout* row() const { return m_row; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_row;
};

/// A thin horizontal (or vertical) divider line.
QFrame* makeDivider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

/// A frameless area that scrolls `content` up and down and sizes it to its width.
QScrollArea* makeVerticalScroll(QWidget* content, QWidget* parent = nullptr);

} // namespace Velmora
