#pragma once

#include "models/working_records.h"

#include <QCheckBox>
#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace Velmora {

class ElidedLabel;
struct FileDiff;
class ReviewDiffs;

/// A checkbox with three states whose click never lands on the middle one: a partly taken file
/// becomes whole, a whole one unticked, an unticked one whole.
class TickBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TickBox(QWidget* parent = nullptr);

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
};

/// One proposed file in the review's list: its tick, its name (" (new)" for a file that does not
/// exist yet), its folder, the lines it adds and removes (a placeholder while it is compared),
/// and a warning when the file changed after the AI read it. Clicking it selects it.
class ReviewFileRow : public QWidget {
    Q_OBJECT
public:
    explicit ReviewFileRow(const QString& path, QWidget* parent = nullptr);

    void showChange(const FileChange& change, const FileDiff* diff, bool selected);
    QString path() const { return m_path; }
    TickBox* tickBox() const { return m_tick; }
    bool isSelected() const { return m_selected; }

Q_SIGNALS:
    void clicked();
    void tickClicked(bool accepted);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_path;
    bool m_selected = false;
    bool m_hovered = false;
    TickBox* m_tick;
    ElidedLabel* m_name;
    ElidedLabel* m_folder;
    QLabel* m_counts;
    QLabel* m_stale;
};

/// The review's list of files (280 wide): "Files", a row per proposed file, a row per file to
/// delete, and a note on what accepting does. The rows are made again only when the edit's files
/// change; otherwise they are updated in place.
class ReviewFileList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;

    explicit ReviewFileList(QWidget* parent = nullptr);

    void showEdit(const PendingEdit& edit, const ReviewDiffs& diffs, int selected);
    const QList<ReviewFileRow*>& rows() const { return m_rows; }

Q_SIGNALS:
    void fileSelected(int index);
    void tickClicked(const QString& path, bool accepted);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild(const PendingEdit& edit);

    QStringList m_shownFiles; // the paths the rows were made for, deletions after a blank entry
    QList<ReviewFileRow*> m_rows;
    QVBoxLayout* m_list;
};

} // namespace Velmora
