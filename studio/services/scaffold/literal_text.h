#pragma once

#include <QString>

namespace Velmora::Internal {

/// The inside of a single-quoted Dart or JavaScript string literal holding `text`: the backslash
/// doubled, `'` (and `$` when `escapeDollar`, for Dart) escaped by a backslash, line feed,
/// carriage return and tab as `\n`, `\r`, `\t`, and every other control character and the
/// Unicode line and paragraph separators as `\u{..}`. Both languages read the escapes back as
/// the original text, and the result never holds a line break, so it is also safe inside a line
/// comment.
QString literalBody(const QString& text, bool escapeDollar);

} // namespace Velmora::Internal
