#pragma once

#include "services/build_errors.h"

#include <QWidget>

#include <functional>

class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace Velmora {

/// The problems of the last check in one page's files: the title ("Authentication" for the
/// sign-in page), its route as a tag (not for the sign-in page), the count, "Open page", and
/// "Fix with AI" when any of them can be fixed; then a row per problem that opens it.
class PageProblemGroup : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString title;
        /// Empty for the sign-in page.
        QString route;
        QList<Problem> problems;
        bool fixable = false;
        /// A fix of this page runs now: "Fix with AI" waits.
        bool fixing = false;
    };

    explicit PageProblemGroup(const Content& content, QWidget* parent = nullptr);

    QPushButton* openButton() const { return m_open; }
    /// Null when nothing in the group can be fixed.
    QPushButton* fixButton() const { return m_fix; }
    /// The problem rows in order.
    QList<QToolButton*> rows() const { return m_rows; }

Q_SIGNALS:
    void openPageRequested();
    void fixRequested();
    void problemOpened(const Problem& problem);

private:
    QPushButton* m_open;
    QPushButton* m_fix = nullptr;
    QList<QToolButton*> m_rows;
};

/// The problems in shared files, which the AI never edits: a lock, "Shared files", the count
/// and why there is no fix, then a row per problem (rows without a chevron: they open nothing
/// the studio shows).
class SharedProblemGroup : public QWidget {
    Q_OBJECT
public:
    explicit SharedProblemGroup(const QList<Problem>& problems, QWidget* parent = nullptr);

    QList<QToolButton*> rows() const { return m_rows; }

Q_SIGNALS:
    void problemOpened(const Problem& problem);

private:
    QList<QToolButton*> m_rows;
};

/// One problem as a row: the mark, the message and, in the monospaced face, the file's name with
/// ":line:column" (the full path as its tooltip); a row that opens its problem ends in a chevron.
/// Its accessible name is the message and the full location.
QToolButton* makeProblemRow(const Problem& problem, bool opens = true);
/// "app/lib/x.dart:12:5", leaving out what is not known.
QString problemLocation(const Problem& problem);
/// "x.dart:12:5": the file's last path segment and what is known of line and column.
QString problemPlace(const Problem& problem);

} // namespace Velmora
