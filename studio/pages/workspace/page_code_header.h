#pragma once

#include "models/project_records.h"

#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace Velmora {

class ElidedLabel;
class Tag;

/// The rules of the page code view's texts, apart from the widgets that show them.
namespace PageCodeRules {
/// The page's title; "Authentication" for the sign-in page.
QString title(const PageSpec& page);
/// "signed in" for a page behind sign-in, else "public".
QString accessTag(const PageSpec& page);
/// "Rewrite page" for a written page, else "Write with AI".
QString writeLabel(const PageSpec& page);
/// The method, " /api/", the page id and the endpoint's path ("/" adds nothing).
QString endpointLine(const QString& pageId, const PageEndpoint& endpoint);
/// The page's files without its API route file.
QStringList uiFiles(const QStringList& files, const QString& apiFile);
/// A UI file's tab: its path below the page's folder, with " •" while it has unsaved edits.
QString fileTabLabel(const QString& path, const QString& uiDir, bool dirty);
/// "Save (N)".
QString saveLabel(qsizetype unsaved);
} // namespace PageCodeRules

/// The top of the page code view, one bar: the title with the route and access tags, the
/// purpose on one line below, and the buttons "Details", "Rewrite page" (or "Write with AI")
/// and "More" (reset for the sign-in page, delete for the others).
class PageCodeHeader : public QWidget {
    Q_OBJECT
public:
    explicit PageCodeHeader(QWidget* parent = nullptr);

    /// Shows the page; the write button and the menu's action are off while `busy`.
    /// `canOpenDetails` says whether there is a details dialog to open.
    void showPage(const PageSpec& page, bool busy, bool canOpenDetails);

    QLabel* titleLabel() const { return m_title; }
    Tag* routeTag() const { return m_route; }
    Tag* accessTag() const { return m_access; }
    ElidedLabel* purposeLabel() const { return m_purpose; }
    QPushButton* detailsButton() const { return m_details; }
    QPushButton* writeButton() const { return m_write; }
    QToolButton* moreButton() const { return m_more; }
    QMenu* moreMenu() const { return m_menu; }

Q_SIGNALS:
    void detailsClicked();
    void writeClicked();
    void resetClicked();
    void deleteClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    Tag* m_route;
    Tag* m_access;
    ElidedLabel* m_purpose;
    QPushButton* m_details;
    QPushButton* m_write;
    QToolButton* m_more;
    QMenu* m_menu;
    QAction* m_reset;
    QAction* m_delete;
};

} // namespace Velmora
