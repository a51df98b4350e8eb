#pragma once

#include "terminal_buffer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <compare>
#include <functional>
#include <memory>
#include <vector>

namespace Velmora {

/// A place in the buffer: `line` counts from the first line the emulator ever held, so it keeps
/// naming the same text while new output pushes lines into the history.
struct TerminalPoint {
    qint64 line = 0;
    int column = 0;
    auto operator<=>(const TerminalPoint&) const = default;
};

/// From `start` (inclusive) to `end` (exclusive), in reading order once normalised.
struct TerminalRange {
    TerminalPoint start;
    TerminalPoint end;
    TerminalRange normalized() const { return start <= end ? *this : TerminalRange { end, start }; }
    bool isEmpty() const { return start == end; }
    bool operator==(const TerminalRange&) const = default;
};

/// What changed on the screen since the view last asked.
struct TerminalDamage {
    /// Every row (screen switches, resizes, whole-screen clears, scrolls).
    bool all = false;
    /// One flag per screen row.
    std::vector<uint8_t> rows;
    /// Lines that went from the screen into the history.
    int historyAdded = 0;
    bool any() const;
};

struct TerminalCursor {
    int row = 0;
    int column = 0;
    bool visible = true;
};

enum class TerminalKey {
    Enter,
    Tab,
    Backspace,
    Escape,
    Up,
    Down,
    Left,
    Right,
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    KeypadEnter,
};

/// Modifier bits for the key encoders.
enum TerminalModifier : int { NoModifier = 0, ShiftModifier = 1, AltModifier = 2, CtrlModifier = 4 };

/// The emulator model: parses the byte stream of a process into a screen with scroll-back.
///
/// libvterm's parser and state layer interpret the stream (escape sequences, cursor, pen,
/// modes); every change they report lands in our own TerminalBuffer (a ring with a 10,000-line
/// history by default) and marks its screen rows as damaged for the view. Soft wraps are
/// recorded on the lines, so text read back joins a wrapped line again.
///
/// Data flows in through write() (process output) and out through two callbacks: `onOutput` for
/// what the user typed (the view encodes keys with the encode* functions and hands the bytes to
/// sendOutput()) and `onReply` for the answers the terminal gives to the program's queries.
/// `onResize` reports view-size changes (columns first, then rows).
class TerminalEmulator : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultHistoryLines = 10000;
    static constexpr int kInitialColumns = 80;
    static constexpr int kInitialRows = 25;

    explicit TerminalEmulator(int historyLines = kDefaultHistoryLines, QObject* parent = nullptr);
    ~TerminalEmulator() override;

    /// Process output. Bytes are UTF-8; a character split across two writes is joined again.
    void write(QByteArrayView bytes);
    void write(const QByteArray& bytes) { write(QByteArrayView(bytes)); }
    void write(const QString& text);

    /// The size a view gave (0 until a view has sized the emulator).
    int viewWidth() const { return m_viewWidth; }
    int viewHeight() const { return m_viewHeight; }
    /// Resizes the screen to the view's size and reports it through `onResize` when it changed.
    void resize(int columns, int rows);
    int columns() const;
    int rows() const;

    /// The buffer on display: the primary screen with its history, or the alternate screen.
    const TerminalBuffer& buffer() const;
    bool isAlternateScreen() const;
    TerminalCursor cursor() const;
    /// Screen-wide reverse video (DECSCNM).
    bool isReverseVideo() const;
    /// Mouse reporting the program asked for (0 none, 1 clicks, 2 drags, 3 all motion).
    int mouseMode() const;
    QString title() const;

    /// Gives the changes since the last call and forgets them. `into` keeps its storage.
    void takeDamage(TerminalDamage& into);

    // Reading text back.
    qint64 absoluteLine(int index) const { return buffer().droppedCount() + index; }
    /// The index of an absolute line, clamped into the buffer.
    int lineIndex(qint64 absoluteLine) const;
    /// The text of one line up to its last non-blank cell.
    QString lineText(int index) const;
    /// The text of a range; lines that wrap onto the next are joined without a newline.
    QString text(const TerminalRange& range) const;
    /// Every line of the buffer, history included, without trailing blanks on lines.
    QString bufferText() const;
    /// The last line with text at or above the cursor, wrapped lines joined, trimmed.
    QString readLastLine() const;

    // Keyboard and mouse input, encoded as the program asked for (application cursor keys,
    // bracketed paste, mouse modes). Nothing is sent: hand the bytes to sendOutput().
    QByteArray encodeKey(TerminalKey key, int modifiers = NoModifier);
    QByteArray encodeFunctionKey(int number, int modifiers = NoModifier);
    QByteArray encodeCharacter(char32_t character, int modifiers = NoModifier);
    QByteArray encodeText(const QString& text);
    QByteArray encodePaste(const QString& text);
    /// Row and column on the screen, 0-based; buttons 1 left, 2 middle, 3 right, 4 and 5 wheel.
    QByteArray encodeMouseButton(int row, int column, int button, bool pressed, int modifiers = NoModifier);
    QByteArray encodeMouseMove(int row, int column, int modifiers = NoModifier);
    QByteArray encodeFocus(bool focused);

    /// Hands typed bytes to `onOutput`.
    void sendOutput(const QByteArray& bytes);

    std::function<void(const QByteArray&)> onOutput;
    std::function<void(const QByteArray&)> onReply;
    std::function<void(int columns, int rows)> onResize;

signals:
    /// The screen, the cursor or the history changed. Emitted once per write or resize.
    void changed();
    void bell();
    void titleChanged(const QString& title);

private:
    struct Private;
    friend struct Private;
    std::unique_ptr<Private> d;
    int m_viewWidth = 0;
    int m_viewHeight = 0;
};

} // namespace Velmora
