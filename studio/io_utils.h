#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <stdexcept>

namespace Velmora {

/// A file could not be read or written. The message is a finished sentence naming the file.
class IoException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Writes the whole file or nothing: the bytes go to a sibling "<file>.tmp", are flushed to
/// disk, and the temporary file is renamed onto the target (copied and deleted when the rename
/// itself fails). Creates missing parent folders. Throws IoException; on failure the old file
/// is left as it was and no temporary file remains. With `mode` (POSIX permission bits) both the
/// temporary file and the result get exactly those permissions, from the moment they exist;
/// without it a rewritten file keeps the permissions it had.
void writeBytesAtomically(
    const QString& file, QByteArrayView bytes, std::optional<unsigned> mode = std::nullopt);

/// writeBytesAtomically with the text encoded as UTF-8.
void writeFileAtomically(const QString& file, const QString& text);

/// Deletes a folder with everything in it, or a link, without following any link: a link, the
/// path itself or one found inside, is deleted as a link and what it points to stays as it was.
/// false when nothing was there. Throws IoException naming `shownAs` (the native path when empty)
/// when the path is some other kind of file or something in it could not be deleted.
bool removeTreeNoFollow(const QString& path, const QString& shownAs = {});

} // namespace Velmora
