#pragma once

#include <QByteArray>
#include <QKeyEvent>

namespace Velmora {

class TerminalEmulator;

/// The terminal modifier bits of a key event (the Control key is Qt's Meta modifier on macOS).
int terminalModifiers(Qt::KeyboardModifiers modifiers);
/// Whether the Control key (Command on macOS) is held, the key that copy and paste go with.
bool hasCopyModifier(Qt::KeyboardModifiers modifiers);

/// The bytes a key press sends to the program, encoded in the modes the program asked for;
/// empty when the key sends nothing (a lone modifier, an unknown key).
QByteArray encodeKeyPress(TerminalEmulator& emulator, const QKeyEvent& event);

} // namespace Velmora
