#pragma once

#include "models/working_records.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace Velmora {

class DiffView;
class ElidedLabel;
struct FileDiff;
class ReviewDiffs;

/// The selected file of the review: a bar with its path, its diff (or "Comparing…" while the
/// diff is being made), and a bar with its place in the list, the button that leaves the file
/// out or takes it in, and "Next file". Empty when the edit proposes no files. Another file, or
/// another diff of the same file, starts at the top.
class ReviewDiffPane : public QWidget {
    Q_OBJECT
public:
    explicit ReviewDiffPane(QWidget* parent = nullptr);

    void showEdit(const PendingEdit& edit, const ReviewDiffs& diffs, int selected);

    DiffView* diffView() const { return m_view; }
    /// Whether the selected file's diff is still being made.
    bool isComparing() const;
    QPushButton* toggleButton() const { return m_toggle; }
    QPushButton* nextButton() const { return m_next; }

Q_SIGNALS:
    void fileAccepted(const QString& path, bool accepted);
    void nextClicked();
    void hunkToggled(const QString& path, int hunk, bool include, int hunkCount);

private:
    QWidget* m_content;
    ElidedLabel* m_path;
    QStackedLayout* m_stack;
    DiffView* m_view;
    QWidget* m_comparing;
    QLabel* m_position;
    QPushButton* m_toggle;
    QPushButton* m_next;

    QString m_shownPath;
    bool m_shownAccepted = true;
    std::shared_ptr<const FileDiff> m_shownDiff;
};

} // namespace Velmora
