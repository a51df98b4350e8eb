#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Velmora {

/// Every file the studio writes into or deletes from a built app goes through one writer, so
/// the same rules hold everywhere:
/// - paths are project-relative with "/" separators; one that is unsafe, or that would leave the
///   project through a link, is refused with a sentence (IoException);
/// - a file whose bytes would not change is not touched;
/// - `.velmora/scaffold-files.json` records the SHA-256 of every file written. A file about to
///   be replaced or deleted that matches neither its record nor the new text was changed by
///   someone else: it is first copied to `.velmora/backups/<local date-time>/<path>`;
/// - a link is deleted as a link, never followed.
///
/// How a ScaffoldWriter writes one file.
struct WriteOptions {
    /// Back a changed file up before replacing it.
    bool backUp = true;
    /// POSIX permissions the file gets (and has from the moment it exists).
    std::optional<unsigned> mode = std::nullopt;
};

/// Blocking: use it off the UI thread. Not shared between threads. finish() saves the record.
class ScaffoldWriter {
public:
    static constexpr const char* kRecordFile = ".velmora/scaffold-files.json";
    static constexpr const char* kBackupsFolder = ".velmora/backups";

    explicit ScaffoldWriter(QString root);

    /// Off for the first scaffold and for resets the user confirmed: nothing is backed up.
    void setBackUps(bool on) { m_backUps = on; }

    /// Writes the bytes, replacing the file. Returns whether it wrote.
    bool write(const QString& path, const QByteArray& bytes, WriteOptions options = {});
    /// Writes only when no file exists at the path. Returns whether it wrote.
    bool writeOnce(const QString& path, const QByteArray& bytes);
    /// Applies `transform` to an existing file's text and writes the result back when it
    /// differs. A missing file stays missing. Returns whether it wrote.
    bool patch(const QString& path, const std::function<QString(const QString&)>& transform);
    /// Deletes the file (or link) when present, backing a changed file up first.
    bool remove(const QString& path);
    /// Deletes a folder and everything in it; links inside are deleted as links. No backups.
    void removeTree(const QString& path);

    bool exists(const QString& path) const;
    /// The file's bytes; none when it does not exist.
    std::optional<QByteArray> read(const QString& path) const;
    /// The names of the files directly in a folder (none when it does not exist).
    QStringList files(const QString& folder) const;
    /// The absolute path of a project-relative one, checked as every write checks it.
    QString resolve(const QString& path) const;

    /// Saves the record when it changed.
    void finish();
    /// The files copied aside so far, and the folder they went to.
    const QStringList& backedUp() const { return m_backedUp; }
    const QString& backupFolder() const { return m_backupFolder; }
    /// A sentence naming the backups for the user; empty when there were none.
    QString backupNotice() const;

private:
    /// The project's folder with links resolved, made when it does not exist yet.
    const QString& canonicalRoot() const;
    void loadRecord();
    /// Copies the file aside when it matches neither its record nor `next` (none: deleted).
    void backUpIfChanged(const QString& path, const QByteArray& current, const QByteArray* next);
    void record(const QString& path, const QByteArray& bytes);

    QString m_root;
    mutable QString m_canonicalRoot;
    bool m_backUps = true;
    bool m_recordLoaded = false;
    bool m_recordChanged = false;
    QHash<QString, QString> m_record; // path -> SHA-256 hex
    QString m_backupFolder;
    QStringList m_backedUp;
};

} // namespace Velmora
