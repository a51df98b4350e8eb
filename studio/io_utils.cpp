#include "io_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmora {

namespace {

[[noreturn]] void fail(const QString& file, int error)
{
    throw IoException(QStringLiteral("Could not write %1: %2.")
                          .arg(QDir::toNativeSeparators(file), QString::fromLocal8Bit(std::strerror(error)))
                          .toStdString());
}

bool writeAll(int fd, QByteArrayView bytes)
{
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

bool syncToDisk(int fd)
{
#ifdef F_FULLFSYNC
    // On macOS fsync only reaches the drive's cache.
    if (::fcntl(fd, F_FULLFSYNC) == 0)
        return true;
#endif
    return ::fsync(fd) == 0;
}

/// Writes, flushes and closes `path`; returns 0 or the errno of the first failure.
int writeAndSync(const QByteArray& path, QByteArrayView bytes, int flags, mode_t keepMode = 0)
{
    const int fd = ::open(path.constData(), flags | O_WRONLY | O_CLOEXEC, keepMode != 0 ? keepMode : 0666);
    if (fd < 0)
        return errno;
    int error = 0;
    if (keepMode != 0 && ::fchmod(fd, keepMode) != 0)
        error = errno;
    else if (!writeAll(fd, bytes) || !syncToDisk(fd))
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // best effort: some file systems refuse to sync a folder
        ::close(fd);
    }
}

} // namespace

void writeBytesAtomically(const QString& file, QByteArrayView bytes, std::optional<unsigned> mode)
{
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        fail(file, errno ? errno : EACCES);

    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray temporary = target + ".tmp";

    // A rewritten file keeps its permissions (an .env file may be readable by its owner only).
    struct stat existing { };
    const mode_t keepMode = mode ? mode_t(*mode)
        : ::stat(target.constData(), &existing) == 0 ? (existing.st_mode & 07777)
                                                     : 0;

    if (const int error = writeAndSync(temporary, bytes, O_CREAT | O_TRUNC, keepMode)) {
        ::unlink(temporary.constData());
        fail(file, error);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        // Some file systems refuse the rename (a target on another device, a locked name):
        // copy the finished temporary file over the target instead.
        const int error = writeAndSync(target, bytes, O_CREAT | O_TRUNC, keepMode);
        ::unlink(temporary.constData());
        if (error)
            fail(file, error);
    }
    syncFolder(QFile::encodeName(folder));
}

void writeFileAtomically(const QString& file, const QString& text)
{
    writeBytesAtomically(file, text.toUtf8());
}

bool removeTreeNoFollow(const QString& path, const QString& shownAs)
{
    const QString shown = shownAs.isEmpty() ? QDir::toNativeSeparators(path) : shownAs;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        if (!QFile::remove(path))
            throw IoException(QStringLiteral("Could not delete the link %1.").arg(shown).toStdString());
        return true;
    }
    if (!info.exists())
        return false;
    if (!info.isDir())
        throw IoException(
            QStringLiteral("%1 is not a folder, so it was not deleted.").arg(shown).toStdString());
    // removeRecursively deletes links inside the folder without descending into them.
    if (!QDir(path).removeRecursively())
        throw IoException(QStringLiteral("Could not delete everything in %1.").arg(shown).toStdString());
    return true;
}

} // namespace Velmora
