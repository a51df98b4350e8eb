#pragma once

#include "models/working_records.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace Velmora {

class ElidedLabel;
class ReviewDiffs;

/// The rules of the review's header, apart from the widgets that show them.
namespace ReviewRules {
/// "Review AI edit", "Review app change" or "Review AI fix" (an edit without instruction).
QString title(const PendingEdit& edit);
/// The instruction in double quotes, or what a build fix is for.
QString subtitle(const PendingEdit& edit, const QString* pageTitle);
/// " · 3 files · ": the proposed files and the deletions.
QString fileCount(const PendingEdit& edit);
/// Files with at least one change taken.
int tickedFiles(const PendingEdit& edit);
/// "Accept all & reload" while every file is taken whole, else "Accept N & reload".
QString acceptLabel(const PendingEdit& edit);
/// Whether accepting would do anything: a file ticked or a deletion.
bool canAccept(const PendingEdit& edit);
} // namespace ReviewRules

/// The top of the review: an icon, the title with the number of files and the lines added and
/// removed so far (files still being compared count once their diff is there), the instruction
/// below it, and the buttons that discard the edit or accept the ticked files.
class ReviewHeader : public QWidget {
    Q_OBJECT
public:
    explicit ReviewHeader(QWidget* parent = nullptr);

    /// Shows the edit; `pageTitle` is null when its page no longer exists.
    void showEdit(const PendingEdit& edit, const ReviewDiffs& diffs, bool busy, const QString* pageTitle);

    QPushButton* discardButton() const { return m_discard; }
    QPushButton* acceptButton() const { return m_accept; }

Q_SIGNALS:
    void discardClicked();
    void acceptClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateIcon();

    QString m_iconName;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_count;
    QLabel* m_added;
    QLabel* m_removed;
    ElidedLabel* m_subtitle;
    QPushButton* m_discard;
    QPushButton* m_accept;
};

} // namespace Velmora
