#pragma once

#include "models/project_records.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Velmora {

/// The page code view's panel for a page without files: "This page has no code yet", the
/// page's endpoints one per line, "Write with AI", and, before the base app exists, the line
/// that says to make it first.
class PageNoCodePanel : public QWidget {
    Q_OBJECT
public:
    explicit PageNoCodePanel(QWidget* parent = nullptr);

    /// `canWrite`: nothing is running; `scaffolded`: the base app exists.
    void showPage(const PageSpec& page, bool canWrite, bool scaffolded);

    QLabel* endpointsLabel() const { return m_endpoints; }
    QPushButton* writeButton() const { return m_write; }
    QLabel* baseAppNote() const { return m_baseApp; }

Q_SIGNALS:
    void writeClicked();

private:
    QLabel* m_endpoints;
    QPushButton* m_write;
    QLabel* m_baseApp;
};

/// The plan of one page, read-only: its purpose, type, who can open it, its tables and its
/// endpoints.
class PagePlanDetails : public QWidget {
    Q_OBJECT
public:
    explicit PagePlanDetails(QWidget* parent = nullptr);

    void showPage(const PageSpec& page);
    /// The text of the field with that heading, or empty when it is not shown.
    QString field(const QString& heading) const;

private:
    QVBoxLayout* m_fields;
};

/// The notes of a page whose writing failed, at most four lines (all of them in the tooltip).
class PageNotesBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 4;

    explicit PageNotesBox(QWidget* parent = nullptr);
    void setNotes(const QString& notes);
    QString notes() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text;
};

} // namespace Velmora
