#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

namespace Velmora {

/// A place in a document as the Language Server Protocol counts it: zero-based line, and the
/// character as UTF-16 code units from the start of the line.
struct LspPosition {
    int line = 0;
    int character = 0;
    bool operator==(const LspPosition&) const = default;
};

struct LspRange {
    LspPosition start;
    LspPosition end;
    bool operator==(const LspRange&) const = default;
};

/// One incremental change of a document: the range replaced, in the text before the change.
struct LspTextChange {
    LspRange range;
    QString text;
    bool operator==(const LspTextChange&) const = default;
};

/// A diagnostic published by a server. Severity as the protocol numbers it: 1 error, 2 warning,
/// 3 information, 4 hint.
struct LspDiagnostic {
    LspRange range;
    QString message;
    int severity = 1;
    QString source;
    bool operator==(const LspDiagnostic&) const = default;
};

struct LspCompletionItem {
    QString label;
    /// What to insert; the label when the server gave none.
    QString insertText;
    /// The protocol's completion item kind (2 method, 3 function, 5 field, 6 variable, ...).
    int kind = 0;
    QString detail;
    bool operator==(const LspCompletionItem&) const = default;
};

/// The editor counts columns in UTF-8 bytes, the protocol in UTF-16 code units.
namespace LspColumns {
/// The UTF-16 column of a byte offset into one line of UTF-8 text. An offset inside a character
/// counts as that character's start; one past the end counts as the line's length.
int utf16FromUtf8(QByteArrayView line, int byteOffset);
/// The byte offset of a UTF-16 column into one line of UTF-8 text, clamped to the line.
int utf8FromUtf16(QByteArrayView line, int utf16Column);
} // namespace LspColumns

} // namespace Velmora
