#include "services/language_servers/lsp_types.h"

#include <algorithm>

namespace Velmora::LspColumns {

namespace {

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

/// One step through UTF-8 text as QString::fromUtf8 decodes it: a well-formed character gives
/// its bytes and its UTF-16 units (2 above the Basic Multilingual Plane); any other byte is one
/// U+FFFD on its own.
struct Step {
    int bytes = 1;
    int units = 1;
};

Step stepAt(QByteArrayView text, qsizetype at)
{
    const auto byteAt = [&](qsizetype i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(at);
    if (lead < 0x80)
        return {};
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong below
        else if (lead == 0xED)
            high = 0x9F; // surrogates above
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF above
    } else {
        return {};
    }
    if (at + length > text.size())
        return {};
    const unsigned char second = byteAt(at + 1);
    if (second < low || second > high)
        return {};
    for (int i = 2; i < length; ++i) {
        if (!isContinuation(byteAt(at + i)))
            return {};
    }
    return { length, length == 4 ? 2 : 1 };
}

} // namespace

int utf16FromUtf8(QByteArrayView line, int byteOffset)
{
    const qsizetype end = std::clamp<qsizetype>(byteOffset, 0, line.size());
    int units = 0;
    qsizetype at = 0;
    while (at < end) {
        const Step step = stepAt(line, at);
        if (at + step.bytes > end)
            break; // inside a character: its start
        units += step.units;
        at += step.bytes;
    }
    return units;
}

int utf8FromUtf16(QByteArrayView line, int utf16Column)
{
    int units = 0;
    qsizetype at = 0;
    while (at < line.size()) {
        const Step step = stepAt(line, at);
        if (units + step.units > utf16Column)
            break; // at the column, or inside a surrogate pair: the character's start
        units += step.units;
        at += step.bytes;
    }
    return int(at);
}

} // namespace Velmora::LspColumns
