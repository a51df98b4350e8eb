#pragma once

#include "models/working_records.h"
#include "widgets/studio/growing_text_field.h"

#include <QPlainTextEdit>
#include <QWidget>

class QLabel;
class QPushButton;

namespace Velmora {

class IconMark;

/// The revise box: three lines high, growing with its text up to six, then scrolling.
class ReviseBox : public GrowingTextField {
    Q_OBJECT
public:
    static constexpr int kMinLines = 3;
    static constexpr int kMaxLines = 6;

    explicit ReviseBox(QWidget* parent = nullptr);
};

/// The review's summary pane (340 wide): what the AI says it changed, the safety checks, and,
/// for an edit of a page that still exists, the box that asks the AI for another version.
class ReviewSummary : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;

    explicit ReviewSummary(QWidget* parent = nullptr);

    /// `onlyPageFiles`: every proposed file belongs to a page. `offerRevise`: the edit has an
    /// instruction, is not app-wide and its page still exists.
    void showEdit(const PendingEdit& edit, bool busy, bool onlyPageFiles, bool offerRevise);
    void clearRevise();

    ReviseBox* reviseBox() const { return m_box; }
    QPushButton* reviseButton() const { return m_revise; }
    bool offersRevise() const;

Q_SIGNALS:
    void reviseClicked(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Check {
        IconMark* mark;
        QLabel* text;
    };
    static Check makeCheck(const QString& name);
    static void showCheck(const Check& check, bool passed, const QString& text);

    QLabel* m_explanation;
    Check m_pageFiles;
    Check m_deletions;
    Check m_checkedAgain;
    QWidget* m_reviseArea;
    ReviseBox* m_box;
    QPushButton* m_revise;
};

} // namespace Velmora
