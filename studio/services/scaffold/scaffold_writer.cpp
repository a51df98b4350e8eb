/*
 * Performs every file change of a scaffold job inside the project folder. Each path is resolved so
 * that links cannot lead out of the project. It skips writes whose bytes are unchanged, replaces
 * files atomically, and keeps a record of the SHA-256 hash of each file it wrote. Before a file is
 * overwritten or removed, the record shows whether the user changed it since, and only changed
 * files are copied into one timestamped backup folder per writer. The record is loaded lazily and
 * saved by finish(). backupNotice describes what was copied.
 */
#include "services/scaffold/scaffold_writer.h"

#include "io_utils.h"
#include "models/project.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace Velmora {

namespace {

// A lowercase hex digest, the form stored in the record.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

[[noreturn]] void refuse(const QString& path, const QString& why)
{
    // Every refusal throws IoException, which names the path and the reason.
    throw IoException(QStringLiteral("Velmora did not touch %1: %2").arg(path, why).toStdString());
}

std::optional<QByteArray> readBytes(const QString& absolute)
{
    QFile file(absolute);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void unlinkOrFail(const QString& absolute, const QString& path)
{
    if (!QFile::remove(absolute))
        throw IoException(QStringLiteral("Could not delete %1.").arg(path).toStdString());
}

} // namespace

ScaffoldWriter::ScaffoldWriter(QString root)
    : m_root(QDir::cleanPath(std::move(root)))
{ }

// Resolved once and cached, so later link checks compare against one canonical path.
const QString& ScaffoldWriter::canonicalRoot() const
{
    if (m_canonicalRoot.isEmpty()) {
        // A project's first files may be what makes its folder.
        if (!QDir().mkpath(m_root))
            throw IoException(QStringLiteral("Could not create the folder %1.").arg(m_root).toStdString());
        // canonicalFilePath resolves links in the root itself. This is why the root must exist
        // first.
        m_canonicalRoot = QFileInfo(m_root).canonicalFilePath();
    }
    return m_canonicalRoot;
}

// Rejects paths that are not safe relative paths, then checks the deepest existing ancestor.
// Returns the uncanonicalised absolute path.
QString ScaffoldWriter::resolve(const QString& path) const
{
    if (!VelmoraProject::isSafeRelativePath(path))
        refuse(path, QStringLiteral("it is not a path inside the project."));
    const QString& root = canonicalRoot();
    const QString absolute = m_root + QLatin1Char('/') + path;
    // The deepest folder on the way that exists, links resolved, must lie inside the project;
    // below it nothing exists yet, so nothing can lead elsewhere.
    QString folder = QFileInfo(absolute).path();
    // For "app/lib/new/x.dart" with "new" missing, the check falls to "app/lib". The loop stops at
    // the root.
    while (folder.size() > m_root.size() && !QFileInfo(folder).exists())
        folder = QFileInfo(folder).path();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical != root && !canonical.startsWith(root + QLatin1Char('/')))
        refuse(path, QStringLiteral("it leads out of the project through a link."));
    return absolute;
}

bool ScaffoldWriter::exists(const QString& path) const
{
    const QFileInfo info(resolve(path));
    // A dangling link counts as existing, so writeOnce never writes where one is.
    return info.exists() || info.isSymLink();
}

std::optional<QByteArray> ScaffoldWriter::read(const QString& path) const
{
    const QString absolute = resolve(path);
    const QFileInfo info(absolute);
    // A link that points at a missing target reads as absent, and one that points out of the
    // project is refused.
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (target.isEmpty())
            return std::nullopt;
        if (!target.startsWith(canonicalRoot() + QLatin1Char('/')))
            refuse(path, QStringLiteral("it leads out of the project through a link."));
    }
    if (!info.isFile())
        return std::nullopt;
    return readBytes(absolute);
}

QStringList ScaffoldWriter::files(const QString& folder) const
{
    // The dummy "/-" child makes resolve check the folder itself as the parent of a file. Only the
    // file names are returned, sorted, without subfolders.
    const QString absolute = QFileInfo(resolve(folder + QStringLiteral("/-"))).path();
    return QDir(absolute).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Returns true only when bytes were written.
bool ScaffoldWriter::write(const QString& path, const QByteArray& bytes, WriteOptions options)
{
    const QString absolute = resolve(path);
    const QFileInfo info(absolute);
    // The link is deleted with no backup, and the bytes become a regular file.
    if (info.isSymLink()) {
        // Never written through: the link goes, a file takes its place.
        unlinkOrFail(absolute, path);
    } else if (info.isDir()) {
        refuse(path, QStringLiteral("a folder has that name."));
    } else if (info.exists()) {
        const std::optional<QByteArray> current = readBytes(absolute);
        if (!current)
            throw IoException(QStringLiteral("Could not read %1.").arg(path).toStdString());
        // Unchanged bytes are not rewritten. The only work is adding a missing record entry.
        if (*current == bytes) {
            // A file already on record keeps its entry: hashing big unchanged files (a logo)
            // on every pass would cost more than reading them.
            loadRecord();
            if (!m_record.contains(path))
                record(path, bytes);
            return false;
        }
        // Copies the old file only when backups are enabled and the record shows the user edited
        // it.
        if (options.backUp)
            backUpIfChanged(path, *current, &bytes);
    }
    writeBytesAtomically(absolute, bytes, options.mode);
    record(path, bytes);
    return true;
}

bool ScaffoldWriter::writeOnce(const QString& path, const QByteArray& bytes)
{
    if (exists(path))
        return false;
    return write(path, bytes);
}

// Returns false when the file is missing or the transform changes nothing.
bool ScaffoldWriter::patch(const QString& path, const std::function<QString(const QString&)>& transform)
{
    const std::optional<QByteArray> current = read(path);
    if (!current)
        return false;
    const QString text = QString::fromUtf8(*current);
    const QString patched = transform(text);
    if (patched == text)
        return false;
    // A patch changes the user's own platform files in place; nothing to back up.
    return write(path, patched.toUtf8(), { .backUp = false, .mode = std::nullopt });
}

bool ScaffoldWriter::remove(const QString& path)
{
    const QString absolute = resolve(path);
    const QFileInfo info(absolute);
    // A link is deleted without following it or backing it up.
    if (info.isSymLink()) {
        unlinkOrFail(absolute, path);
    } else if (!info.exists()) {
        return false;
    } else if (info.isDir()) {
        refuse(path, QStringLiteral("it is a folder."));
    } else {
        // An unreadable file is deleted without a copy.
        if (const std::optional<QByteArray> current = readBytes(absolute))
            backUpIfChanged(path, *current, nullptr);
        unlinkOrFail(absolute, path);
    }
    // The record entry goes too, so a later file at this path is not mistaken for one Velmora
    // wrote.
    loadRecord();
    if (m_record.remove(path))
        m_recordChanged = true;
    return true;
}

void ScaffoldWriter::removeTree(const QString& path)
{
    const QString absolute = resolve(path);
    const QFileInfo info(absolute);
    // Nothing in the tree is backed up. Links inside are unlinked, never descended.
    if (info.isSymLink() || info.isFile()) {
        unlinkOrFail(absolute, path);
    } else if (info.isDir()) {
        const std::function<void(const QString&)> removeAll = [&](const QString& folder) {
            const QFileInfoList entries = QDir(folder).entryInfoList(
                QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
            for (const QFileInfo& entry : entries) {
                if (entry.isDir() && !entry.isSymLink())
                    removeAll(entry.absoluteFilePath());
                else
                    unlinkOrFail(entry.absoluteFilePath(), path);
            }
            if (!QDir().rmdir(folder))
                throw IoException(QStringLiteral("Could not delete %1.").arg(path).toStdString());
        };
        removeAll(absolute);
    }
    loadRecord();
    // Record entries below the folder are dropped even when the folder was already missing.
    const QString prefix = path + QLatin1Char('/');
    m_recordChanged
        |= m_record.removeIf([&](const auto& entry) { return entry.key().startsWith(prefix); }) > 0;
}

void ScaffoldWriter::loadRecord()
{
    if (m_recordLoaded)
        return;
    // Set first, so a record that is missing or unreadable is not retried on every call.
    m_recordLoaded = true;
    // A record that cannot be read counts as none: files then only match the new text.
    const std::optional<QByteArray> bytes = readBytes(m_root + QLatin1Char('/') + QLatin1String(kRecordFile));
    if (!bytes)
        return;
    // Invalid JSON, or a "files" key that is not an object, gives an empty record. Values that are
    // not strings are skipped.
    const QJsonObject files
        = QJsonDocument::fromJson(*bytes).object().value(QStringLiteral("files")).toObject();
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        if (it.value().isString())
            m_record.insert(it.key(), it.value().toString());
    }
}

void ScaffoldWriter::record(const QString& path, const QByteArray& bytes)
{
    loadRecord();
    const QString hash = sha256(bytes);
    auto it = m_record.find(path);
    // An unchanged hash leaves m_recordChanged untouched, so finish() can skip its save.
    if (it != m_record.end() && *it == hash)
        return;
    m_record.insert(path, hash);
    m_recordChanged = true;
}

void ScaffoldWriter::backUpIfChanged(const QString& path, const QByteArray& current, const QByteArray* next)
{
    // A file that matches its recorded hash is still Velmora's own text, and keeping a copy of it
    // is needless.
    if (!m_backUps || (next && *next == current))
        return;
    loadRecord();
    if (m_record.value(path) == sha256(current))
        return;
    if (m_backupFolder.isEmpty()) {
        // All copies of one writer share one folder. A clash with an existing folder from the same
        // second gets the suffix "-2", then "-3" and so on.
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
        QString folder = QLatin1String(kBackupsFolder) + QLatin1Char('/') + stamp;
        for (int n = 2; QFileInfo::exists(m_root + QLatin1Char('/') + folder); ++n)
            folder = QLatin1String(kBackupsFolder) + QLatin1Char('/') + stamp + QLatin1Char('-')
                + QString::number(n);
        m_backupFolder = folder;
    }
    // The copy keeps the file's project-relative path inside the backup folder and goes through
    // resolve's link checks.
    writeBytesAtomically(resolve(m_backupFolder + QLatin1Char('/') + path), current);
    m_backedUp << path;
}

void ScaffoldWriter::finish()
{
    if (!m_recordChanged)
        return;
    QJsonObject files;
    for (auto it = m_record.constBegin(); it != m_record.constEnd(); ++it)
        files.insert(it.key(), it.value());
    // The record's layout is a version number and a files object that maps paths to hashes, the
    // layout loadRecord reads back.
    const QJsonObject root { { QStringLiteral("version"), 1 }, { QStringLiteral("files"), files } };
    writeBytesAtomically(
        resolve(QLatin1String(kRecordFile)), QJsonDocument(root).toJson(QJsonDocument::Indented));
    m_recordChanged = false;
}

QString ScaffoldWriter::backupNotice() const
{
    if (m_backedUp.isEmpty())
        return {};
    // With five backups the notice names the first three, followed by " and 2 more".
    QStringList named = m_backedUp.mid(0, 3);
    QString list = named.join(QStringLiteral(", "));
    if (m_backedUp.size() > 3)
        list += QStringLiteral(" and %1 more").arg(m_backedUp.size() - 3);
    const QString files = m_backedUp.size() == 1
        ? QStringLiteral("1 file you changed")
        : QStringLiteral("%1 files you changed").arg(m_backedUp.size());
    const QString them = m_backedUp.size() == 1 ? QStringLiteral("it") : QStringLiteral("them");
    return QStringLiteral("Kept a copy of %1 in %2 before replacing %3: %4.")
        .arg(files, m_backupFolder, them, list);
}

} // namespace Velmora
