/*
 * Keeps one diff per path of the tracked pending edit and computes each on the thread pool. track
 * compares each change's texts with the texts its entry was made from, starts a new comparison
 * only for changed or new paths, and drops entries whose paths left the edit; an edit with another
 * serial starts over. Each comparison runs under a watcher. finished keeps a result only when that
 * watcher is still the entry's current one, then emits ready with the path.
 */
#include "pages/workspace/review_diffs.h"

#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace Velmora {

namespace {

/// Texts handed on from the edit are usually the same shared data, so most checks end at once.
bool sameText(const QString& a, const QString& b)
{
    // The sizes are compared first and the data pointers next, so texts that share data never need
    // a full comparison.
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

// Runs on a pool thread. The hunks and the summary are both built from the lines of the same
// comparison.
std::shared_ptr<const FileDiff> compare(const QString& before, const QString& after)
{
    auto diff = std::make_shared<FileDiff>();
    diff->result = compareLines(before, after);
    diff->hunks = diffHunks(diff->result.lines);
    diff->summary = DiffSummary::of(diff->result.lines);
    return diff;
}

} // namespace

ReviewDiffs::ReviewDiffs(QObject* parent)
    : QObject(parent)
{ }

ReviewDiffs::~ReviewDiffs()
{
    // Pending watchers are detached, so no result arrives after destruction.
    clear();
}

void ReviewDiffs::track(const PendingEdit& edit)
{
    // The first call after clear, or an edit with another serial, discards every entry.
    if (!m_tracking || edit.serial != m_serial) {
        clear();
        m_tracking = true;
        m_serial = edit.serial;
    }
    QSet<QString> paths;
    for (const FileChange& change : edit.changes) {
        paths.insert(change.path);
        // A new path gets an empty entry here, with no diff and no watcher, so it always starts a
        // comparison.
        Entry& entry = m_entries[change.path];
        // An entry that is done or still running on the same texts is kept.
        if ((entry.diff || entry.watcher) && sameText(entry.before, change.before)
            && sameText(entry.after, change.after))
            continue;
        drop(entry);
        entry.before = change.before;
        entry.after = change.after;
        start(change.path, entry);
    }
    // Entries whose paths are no longer in the edit are dropped and erased.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (paths.contains(it.key())) {
            ++it;
            continue;
        }
        drop(*it);
        it = m_entries.erase(it);
    }
}

void ReviewDiffs::clear()
{
    for (Entry& entry : m_entries)
        drop(entry);
    m_entries.clear();
    m_tracking = false;
}

std::shared_ptr<const FileDiff> ReviewDiffs::diff(const QString& path) const
{
    const auto found = m_entries.constFind(path);
    return found == m_entries.cend() ? nullptr : found->diff;
}

bool ReviewDiffs::allReady() const
{
    for (const Entry& entry : m_entries) {
        // An empty set of entries counts as ready.
        if (!entry.diff)
            return false;
    }
    return true;
}

void ReviewDiffs::start(const QString& path, Entry& entry)
{
    ++m_started;
    auto* watcher = new Watcher(this);
    entry.watcher = watcher;
    // The path and the watcher are captured so finished can check that the result belongs to the
    // current comparison.
    connect(watcher, &Watcher::finished, this, [this, watcher, path] { finished(watcher, path); });
    watcher->setFuture(
        QtConcurrent::run([before = entry.before, after = entry.after] { return compare(before, after); }));
}

void ReviewDiffs::finished(Watcher* watcher, const QString& path)
{
    // Every watcher is deleted after it finishes, whether its result is kept or not.
    watcher->deleteLater();
    // A comparison that was replaced has lost its entry's watcher: its result goes unread.
    const auto found = m_entries.find(path);
    if (found == m_entries.end() || found->watcher != watcher)
        return;
    found->watcher = nullptr;
    found->diff = watcher->result();
    Q_EMIT ready(path);
}

void ReviewDiffs::drop(Entry& entry)
{
    entry.diff.reset();
    if (!entry.watcher)
        return;
    // The work on the pool runs to its end; nothing listens for it any more.
    entry.watcher->disconnect();
    entry.watcher->deleteLater();
    entry.watcher = nullptr;
}

} // namespace Velmora
