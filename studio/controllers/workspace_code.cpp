/*
 * Writes the code view's unsaved edits to disk, either all of them or only the given paths, and
 * then reloads and rechecks the app. saveEdits decides beforehand whether anything was dirty,
 * because a save drops the edits it wrote. _saveEdits writes one file at a time under the saving
 * flag.
 */
#include "controllers/workspace_controller.h"
#include "core/toasts.h"

#include <QFileInfo>
#include <QPointer>

// Saving the code the user changed in the page code view.
namespace Velmora {

QCoro::Task<bool> WorkspaceController::saveEdits(std::optional<QStringList> paths)
{
    const bool anything = paths ? std::any_of(paths->cbegin(), paths->cend(),
                              [this](const QString& path) { return m_codeEdits.isDirty(path); })
                                : m_codeEdits.hasEdits();
    QPointer<WorkspaceController> self(this);
    const bool saved = co_await _saveEdits(std::move(paths));
    if (saved && anything && self)
        co_await afterCodeChange();
    co_return saved;
}

QCoro::Task<bool> WorkspaceController::_saveEdits(std::optional<QStringList> paths)
{
    // A save already in progress makes this one return false without writing anything.
    if (m_codeEdits.saving())
        co_return false;
    // The texts as they are now: an edit typed while the files are written stays unsaved.
    QList<std::pair<QString, QString>> files;
    const QMap<QString, QString>& edits = m_codeEdits.edits();
    if (paths) {
        for (const QString& path : std::as_const(*paths)) {
            const auto it = edits.constFind(path);
            if (it != edits.cend())
                files.append({ path, *it });
        }
    } else {
        for (auto it = edits.cbegin(); it != edits.cend(); ++it)
            files.append({ it.key(), it.value() });
    }
    // No matching edits count as a successful save.
    if (files.isEmpty())
        co_return true;

    QPointer<WorkspaceController> self(this);
    m_codeEdits.setSaving(true);
    for (const auto& [path, text] : std::as_const(files)) {
        std::exception_ptr failure;
        try {
            co_await saveFile(path, text);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return false;
        // Stops at the first failure. Files written before it stay written, and their edits are
        // already dropped.
        if (failure) {
            m_codeEdits.setSaving(false);
            showFailure(QStringLiteral("Could not save ") + QFileInfo(path).fileName(), failure);
            co_return false;
        }
        const auto now = m_codeEdits.edits().constFind(path);
        // An edit is dropped only if its text still equals what was written.
        if (now != m_codeEdits.edits().cend() && *now == text)
            m_codeEdits.dropEdit(path);
    }
    m_codeEdits.setSaving(false);
    Toasts::success(files.size() == 1 ? QStringLiteral("Saved ") + QFileInfo(files.front().first).fileName()
                                      : QStringLiteral("Saved"));
    co_return true;
}

} // namespace Velmora
