#pragma once

#include "pages/workspace/workspace_hooks.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace Velmora {

class AppDialog;
class CoalescedCall;
class PageStatusDot;
class WorkspaceController;
enum class PageDotState;

/// One page in the sidebar: its status dot, its title cut with an ellipsis and at most one
/// badge at the right. Highlighted while it is the page shown.
class SidebarPageRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;

    SidebarPageRow(const QString& pageId, QWidget* parent = nullptr);

    const QString& pageId() const { return m_pageId; }
    const QString& title() const { return m_title; }
    const QString& badge() const { return m_badge; }
    bool isHighlighted() const { return m_highlighted; }
    PageStatusDot* dot() const { return m_dot; }

    void setContent(const QString& title, PageDotState state, const QString& badge, bool highlighted);

Q_SIGNALS:
    void clicked();
    void menuRequested(const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_pageId;
    QString m_title;
    QString m_badge;
    bool m_highlighted = false;
    bool m_hovered = false;
    PageStatusDot* m_dot;
};

/// A titled group of rows that opens and closes with its header; while closed, the header can
/// show how many rows it holds.
class SidebarSection : public QWidget {
    Q_OBJECT
public:
    SidebarSection(const QString& title, bool open, bool countedWhenClosed, QWidget* parent = nullptr);

    QString title() const;
    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    void toggle() { setOpen(!m_open); }
    /// The number shown while closed (when the section is counted).
    void setCount(int count);
    QString countText() const;
    QToolButton* header() const { return m_header; }
    QVBoxLayout* body() const { return m_bodyLayout; }

private:
    void refreshHeader();

    QToolButton* m_header;
    QLabel* m_count;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    QString m_title;
    bool m_open;
    bool m_counted;
    int m_itemCount = 0;
};

/// The workspace's explorer, 270 wide: a header with "Add a page" and "Hide the pages pane",
/// then the sections "Authentication" (the sign-in page), "Pages" (the plan's pages in order)
/// and, once the app is built, the shared files of the app and of the API, which are shown but
/// never changed here. Rows are kept by page id and updated in place when the workspace
/// changes; the updates of one turn of the event loop are made together.
class WorkspaceSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 270;
    /// New page rows made per turn of the event loop.
    static constexpr int kRowsPerTurn = 40;

    /// The app's and the API's shared files, shown when they exist.
    static const QStringList& sharedUiFiles();
    static const QStringList& sharedApiFiles();

    explicit WorkspaceSidebar(WorkspaceController& workspace, QWidget* parent = nullptr);
    ~WorkspaceSidebar() override;

    /// What "Add a page", the page menu and the shared files open; a control whose hook is
    /// empty stays disabled.
    void setHooks(SharedWorkspaceHooks hooks);

    SidebarSection* authSection() const { return m_authSection; }
    SidebarSection* pagesSection() const { return m_pagesSection; }
    SidebarSection* sharedUiSection() const { return m_sharedUiSection; }
    SidebarSection* sharedApiSection() const { return m_sharedApiSection; }
    QToolButton* addButton() const { return m_addButton; }
    QToolButton* hideButton() const { return m_hideButton; }
    /// The row of a page (the sign-in page's id for the Authentication row), or null.
    SidebarPageRow* row(const QString& pageId) const { return m_rows.value(pageId); }
    /// The pages' ids in the order of the Pages section.
    QStringList pageRowIds() const;
    /// The shared files listed, project-relative.
    const QStringList& sharedFilesShown() const { return m_sharedShown; }

    /// The page menu of a page, made afresh (the caller owns it); null for an unknown page.
    QMenu* pageMenu(const QString& pageId);
    /// Asks before deleting the page; deletes it when confirmed.
    AppDialog* confirmDeletePage(const QString& pageId);
    /// Asks before putting the default sign-in screens back; does it when confirmed.
    AppDialog* confirmResetSignIn();

    /// Updates everything now (normally coalesced).
    void refresh();
    /// Reads again, off the UI thread, which shared files exist.
    void readSharedFiles();

Q_SIGNALS:
    /// The shared files were read and their rows rebuilt.
    void sharedFilesRead();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshRows();
    void refreshHeader();
    void showSharedFiles(const QStringList& existing);
    SidebarPageRow* takeRow(const QString& pageId);

    WorkspaceController& m_workspace;
    std::unique_ptr<CoalescedCall> m_refresh;
    SharedWorkspaceHooks m_hooks = std::make_shared<const WorkspaceHooks>();
    QToolButton* m_addButton;
    QToolButton* m_hideButton;
    SidebarSection* m_authSection;
    SidebarSection* m_pagesSection;
    SidebarSection* m_sharedUiSection;
    SidebarSection* m_sharedApiSection;
    QLabel* m_noPages;
    QHash<QString, SidebarPageRow*> m_rows;
    QStringList m_sharedShown;
    int m_sharedRead = 0;
    bool m_sharedScaffolded = false; // whether the app was built when the shared files were read
};

} // namespace Velmora
