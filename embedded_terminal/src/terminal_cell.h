#pragma once

#include <cstdint>

namespace Velmora {

/// A colour as a cell stores it: the terminal's default colour, an index into the 256-colour
/// palette, or a 24-bit RGB value, packed into 32 bits. The view turns it into a real colour
/// with its theme, so a theme change needs no change of the buffer.
namespace TerminalColor {
constexpr uint32_t Default = 0;
constexpr uint32_t kTagMask = 0xFF000000u;
constexpr uint32_t kIndexedTag = 1u << 24;
constexpr uint32_t kRgbTag = 2u << 24;

constexpr uint32_t indexed(uint8_t index)
{
    return kIndexedTag | index;
}
constexpr uint32_t rgb(uint8_t red, uint8_t green, uint8_t blue)
{
    return kRgbTag | (uint32_t(red) << 16) | (uint32_t(green) << 8) | blue;
}
constexpr bool isDefault(uint32_t color)
{
    return color == Default;
}
constexpr bool isIndexed(uint32_t color)
{
    return (color & kTagMask) == kIndexedTag;
}
constexpr bool isRgb(uint32_t color)
{
    return (color & kTagMask) == kRgbTag;
}
constexpr uint8_t index(uint32_t color)
{
    return uint8_t(color & 0xFF);
}
constexpr uint32_t rgbValue(uint32_t color)
{
    return color & 0x00FFFFFFu;
}
} // namespace TerminalColor

/// One character cell of the screen or the scroll-back: 12 bytes, no heap.
///
/// `code` holds the code point in its low 21 bits and the cell's attributes in the bits above.
/// A code point of 0 means the cell was never written (or was erased); such cells count as blank
/// at the end of a line. A double-width character occupies two cells: the first carries the
/// character and `Wide`, the second carries only `WideTail`.
struct TerminalCell {
    static constexpr uint32_t kCodeMask = 0x1FFFFFu;
    static constexpr uint32_t Bold = 1u << 21;
    static constexpr uint32_t Italic = 1u << 22;
    static constexpr int kUnderlineShift = 23; // two bits: none, single, double, curly
    static constexpr uint32_t UnderlineMask = 3u << kUnderlineShift;
    static constexpr uint32_t Blink = 1u << 25;
    static constexpr uint32_t Reverse = 1u << 26;
    static constexpr uint32_t Strike = 1u << 27;
    static constexpr uint32_t Wide = 1u << 28;
    static constexpr uint32_t WideTail = 1u << 29;
    /// The line keeps combining marks for this cell (see TerminalLine::marks).
    static constexpr uint32_t Combining = 1u << 30;
    static constexpr uint32_t kStyleMask = Bold | Italic | UnderlineMask | Blink | Reverse | Strike;

    uint32_t code = 0;
    uint32_t fg = TerminalColor::Default;
    uint32_t bg = TerminalColor::Default;

    char32_t codePoint() const { return code & kCodeMask; }
    uint32_t style() const { return code & kStyleMask; }
    int underline() const { return int((code & UnderlineMask) >> kUnderlineShift); }
    bool isWide() const { return code & Wide; }
    bool isWideTail() const { return code & WideTail; }
    /// Never written or erased.
    bool isEmpty() const { return (code & kCodeMask) == 0; }
    /// Empty or a space: what is dropped at the end of a line's text.
    bool isBlank() const
    {
        const uint32_t point = code & kCodeMask;
        return point == 0 || point == U' ';
    }

    static TerminalCell blank(uint32_t fg, uint32_t bg) { return TerminalCell { 0, fg, bg }; }
};

static_assert(sizeof(TerminalCell) == 12, "cells must stay small: the scroll-back holds millions of them");

} // namespace Velmora
