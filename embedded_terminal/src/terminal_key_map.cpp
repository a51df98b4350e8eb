/*
 * Translates a Qt key press into the bytes a terminal program receives. encodeKeyPress tries each
 * kind of key in turn: named special keys, then function keys, then Control combinations, then the
 * event's text. The emulator encodes the special and function keys, Control with a letter and
 * Alt-prefixed text in whatever modes the program asked for. Control with a non-letter is built
 * here. terminalModifiers maps Qt's modifier flags to the terminal's modifier bits, reading
 * Control from Qt's Meta flag on macOS. hasCopyModifier accepts either Control or Meta on every
 * platform.
 */
#include "terminal_key_map.h"

#include "terminal_emulator.h"

#include <optional>

namespace Velmora {

namespace {

// Qt on macOS reports the physical Control key as Meta, so there the terminal's Control is read
// from Meta. Command then never counts as the terminal's Control.
Qt::KeyboardModifier controlKey()
{
#ifdef Q_OS_MACOS
    return Qt::MetaModifier;
#else
    return Qt::ControlModifier;
#endif
}

// These keys have a fixed terminal meaning whatever text the event carries. Return and keypad
// Enter stay distinct so the emulator can encode them differently. Backtab maps to Tab, and the
// Shift it implies is added in encodeKeyPress.
std::optional<TerminalKey> specialKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
        return TerminalKey::Enter;
    case Qt::Key_Enter:
        return TerminalKey::KeypadEnter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return TerminalKey::Tab;
    case Qt::Key_Backspace:
        return TerminalKey::Backspace;
    case Qt::Key_Escape:
        return TerminalKey::Escape;
    case Qt::Key_Up:
        return TerminalKey::Up;
    case Qt::Key_Down:
        return TerminalKey::Down;
    case Qt::Key_Left:
        return TerminalKey::Left;
    case Qt::Key_Right:
        return TerminalKey::Right;
    case Qt::Key_Insert:
        return TerminalKey::Insert;
    case Qt::Key_Delete:
        return TerminalKey::Delete;
    case Qt::Key_Home:
        return TerminalKey::Home;
    case Qt::Key_End:
        return TerminalKey::End;
    case Qt::Key_PageUp:
        return TerminalKey::PageUp;
    case Qt::Key_PageDown:
        return TerminalKey::PageDown;
    default:
        return std::nullopt;
    }
}

// Control with a non-letter: the codes xterm sends.
std::optional<char> controlCode(int key)
{
    // Control+2 and Control+Space both yield 0x00, Control+[ yields 0x1b, and Control+8 or
    // Control+? yields 0x7f.
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_At:
    case Qt::Key_2:
        return '\x00';
    case Qt::Key_BracketLeft:
    case Qt::Key_3:
        return '\x1b';
    case Qt::Key_Backslash:
    case Qt::Key_4:
        return '\x1c';
    case Qt::Key_BracketRight:
    case Qt::Key_5:
        return '\x1d';
    case Qt::Key_AsciiCircum:
    case Qt::Key_6:
        return '\x1e';
    case Qt::Key_Underscore:
    case Qt::Key_Slash:
    case Qt::Key_Minus:
    case Qt::Key_7:
        return '\x1f';
    case Qt::Key_8:
    case Qt::Key_Question:
        return '\x7f';
    default:
        return std::nullopt;
    }
}

} // namespace

// Builds the terminal mask one bit at a time. The Control bit comes from controlKey(), so on macOS
// Command alone sets no terminal modifier.
int terminalModifiers(Qt::KeyboardModifiers modifiers)
{
    int result = NoModifier;
    if (modifiers & Qt::ShiftModifier)
        result |= ShiftModifier;
    if (modifiers & Qt::AltModifier)
        result |= AltModifier;
    if (modifiers & controlKey())
        result |= CtrlModifier;
    return result;
}

// Unlike terminalModifiers, this checks both Control and Meta on every platform, so the copy key
// is found wherever Qt reports it.
bool hasCopyModifier(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ControlModifier | Qt::MetaModifier);
}

QByteArray encodeKeyPress(TerminalEmulator& emulator, const QKeyEvent& event)
{
    const int key = event.key();
    int modifiers = terminalModifiers(event.modifiers());
    // Qt reports Shift+Tab as Key_Backtab. Shift is ORed in so the Tab encoding carries it, and
    // the OR changes nothing when Shift was already reported.
    if (key == Qt::Key_Backtab)
        modifiers |= ShiftModifier;

    if (const auto special = specialKey(key))
        return emulator.encodeKey(*special, modifiers);
    // Function keys are numbered from 1, so F1 gives 1 and F12 gives 12.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return emulator.encodeFunctionKey(key - Qt::Key_F1 + 1, modifiers);

    if (modifiers & CtrlModifier) {
        // A letter is passed as its lowercase code point with Ctrl in the mask, so the emulator
        // produces the control encoding. For example, Control+C becomes 'c' with CtrlModifier.
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return emulator.encodeCharacter(char32_t(U'a' + (key - Qt::Key_A)), modifiers);
        if (const auto code = controlCode(key)) {
            QByteArray bytes;
            // Alt is expressed as an ESC prefix. For example, Control+Alt+[ sends 0x1b 0x1b.
            if (modifiers & AltModifier)
                bytes.append('\x1b');
            bytes.append(*code);
            return bytes;
        }
    }

    const QString text = event.text();
    // Lone modifiers and keys without text send nothing.
    if (text.isEmpty())
        return {};
    // Text that already is a control character (some platforms give one for Control+key).
    if (text.size() == 1 && text.at(0).unicode() < 0x20)
        return QByteArray(1, char(text.at(0).unicode()));
    // Each code point is encoded on its own with Alt as the only modifier. Shift is already
    // reflected in the text, and Control has been handled above.
    if (modifiers & AltModifier) {
        QByteArray bytes;
        for (const char32_t point : text.toUcs4())
            bytes.append(emulator.encodeCharacter(point, AltModifier));
        return bytes;
    }
    return emulator.encodeText(text);
}

} // namespace Velmora
