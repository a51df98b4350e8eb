#pragma once

#include "terminal_emulator.h"
#include "terminal_theme.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>

namespace Velmora {

class TerminalSelection;

/// The view of a terminal: paints an emulator model's cells and turns keys, the mouse and the
/// clipboard into input for it.
///
/// Painting follows the model's damage: after output only the rows that changed are repainted,
/// at most one frame per frame interval (60 a second), and at once when output follows a key the
/// user typed, so an echo shows without waiting for the next frame. A whole repaint happens only
/// when the screen scrolled, switched or was resized.
///
/// The view knows nothing of processes. Typed bytes go to writeToPty() and size changes to
/// resizePty(); both hand them to the model, whose callbacks carry them on.
class TerminalView : public QAbstractScrollArea {
    Q_OBJECT
public:
    /// At most 60 frames a second.
    static constexpr std::chrono::milliseconds kDefaultFrameInterval { 17 };

    TerminalView(TerminalEmulator* emulator, TerminalSelection* selection, QWidget* parent = nullptr);
    ~TerminalView() override;

    TerminalEmulator* emulator() const { return m_emulator; }
    TerminalSelection* selection() const { return m_selection; }

    void setTheme(const TerminalTheme& theme);
    const TerminalTheme& theme() const { return m_theme; }
    void setTextStyle(const TerminalTextStyle& style);
    const TerminalTextStyle& textStyle() const { return m_textStyle; }

    /// The shortest time between two frames of output.
    void setFrameInterval(std::chrono::milliseconds interval) { m_frameInterval = interval; }

    /// Sees every key press before the view; returns true when it handled the key.
    void setKeyHandler(std::function<bool(QKeyEvent*)> handler) { m_keyHandler = std::move(handler); }

    /// The size of one character cell in pixels.
    QSizeF cellSize() const { return { m_cellWidth, qreal(m_cellHeight) }; }
    /// How many lines the view is scrolled back from the bottom (0 follows the output).
    int scrollOffset() const { return m_scrollOffset; }
    void scrollToBottom();

    /// Copies the selected text to the clipboard.
    void copySelection();
    /// Sends the clipboard's text to the program as a paste.
    void pasteClipboard();

    /// Where typed bytes go: to the model, which hands them to its output callback.
    virtual void writeToPty(const QByteArray& data);
    /// Where size changes go: to the model, which reports them through its resize callback.
    virtual void resizePty(int columns, int rows);

signals:
    /// A paint of the view finished (benchmarks measure echo latency with it).
    void framePainted();

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void onModelChanged();
    void flushFrame();
    void updateScrollBar();
    void updateFontMetrics();
    void updateGridSize();
    void sendTyped(const QByteArray& bytes);
    void repaintCursorRow();

    int visibleRows() const;
    int firstVisibleLine() const;
    TerminalPoint pointAt(const QPointF& position) const;
    bool reportsMouse(const QMouseEvent* event) const;
    void selectWordAt(const TerminalPoint& point);
    void selectLineAt(const TerminalPoint& point);
    void publishSelection();

    QRgb colorOf(uint32_t color, bool foreground) const;
    void paintRow(QPainter& painter, int viewRow);

    QPointer<TerminalEmulator> m_emulator;
    QPointer<TerminalSelection> m_selection;
    TerminalTheme m_theme;
    std::array<QRgb, 256> m_palette {};
    TerminalTextStyle m_textStyle;
    std::array<QFont, 4> m_fonts; // regular, bold, italic, bold italic
    qreal m_cellWidth = 8;
    int m_cellHeight = 16;
    qreal m_ascent = 12;
    qreal m_underlineOffset = 2;

    std::function<bool(QKeyEvent*)> m_keyHandler;

    std::chrono::milliseconds m_frameInterval = kDefaultFrameInterval;
    QTimer m_frameTimer;
    QElapsedTimer m_sinceFrame;
    bool m_echoPending = false;
    TerminalDamage m_damage;

    int m_scrollOffset = 0;
    bool m_alternateScreen = false;
    bool m_settingScrollBar = false;

    bool m_selecting = false;
    TerminalPoint m_anchor;
    QElapsedTimer m_sinceDoubleClick;
    QPoint m_doubleClickPosition;

    QString m_run; // reused for every text run painted
};

} // namespace Velmora
