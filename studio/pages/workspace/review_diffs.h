#pragma once

#include "models/working_records.h"
#include "services/line_diff/line_diff.h"

#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

namespace Velmora {

/// The diff of one proposed file: its rows, its hunks and its counts.
struct FileDiff {
    DiffResult result;
    QList<DiffHunk> hunks;
    DiffSummary summary;
};

/// The diffs of the edit under review, computed on the global thread pool so that the review
/// never waits for a large file.
///
/// The review hands the edit to `track` whenever it redraws. Each file is compared once; it is
/// compared again only when its texts are no longer those the diff came from (the workspace
/// replaces a file's `before` when the file changed on disk). A new edit (another serial) drops
/// every diff of the old one, and a comparison whose edit or texts have been replaced meanwhile
/// is dropped when it ends. `ready` tells when a file's diff can be read.
class ReviewDiffs : public QObject {
    Q_OBJECT
public:
    explicit ReviewDiffs(QObject* parent = nullptr);
    ~ReviewDiffs() override;

    /// Starts the comparisons the edit still needs.
    void track(const PendingEdit& edit);
    /// Forgets every diff, and drops the comparisons under way.
    void clear();
    /// The file's diff; null while it is being compared, or when the file is not tracked.
    std::shared_ptr<const FileDiff> diff(const QString& path) const;
    /// Whether every tracked file's diff is there.
    bool allReady() const;
    /// How many comparisons were started since this object was made.
    int comparisonsStarted() const { return m_started; }

Q_SIGNALS:
    /// The diff of `path` is there.
    void ready(const QString& path);

private:
    using Watcher = QFutureWatcher<std::shared_ptr<const FileDiff>>;
    struct Entry {
        QString before;
        QString after;
        std::shared_ptr<const FileDiff> diff;
        Watcher* watcher = nullptr; // the comparison under way
    };

    void start(const QString& path, Entry& entry);
    void finished(Watcher* watcher, const QString& path);
    static void drop(Entry& entry);

    quint64 m_serial = 0;
    bool m_tracking = false;
    QHash<QString, Entry> m_entries;
    int m_started = 0;
};

} // namespace Velmora
