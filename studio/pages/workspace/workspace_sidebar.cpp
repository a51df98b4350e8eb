/*
 * Shows a project's explorer pane: a header with add and hide buttons above four collapsible
 * sections for sign-in, pages, and the read-only shared UI and API files. Controller, review,
 * check and view-state changes are all routed through m_refresh into refresh, which updates the
 * add button and the rows. Page rows are kept per page id in m_rows and reused; each pass only
 * updates, moves or retires them, and builds new rows in batches across turns of the event loop.
 * Shared files are checked on disk on a worker thread, and only the newest read is shown. Each
 * row's context menu offers the page hooks and the delete or reset confirmations.
 */
#include "pages/workspace/workspace_sidebar.h"

#include "controllers/workspace_controller.h"
#include "core/detach.h"
#include "core/observable.h"
#include "pages/workspace/page_dialogs.h"
#include "pages/workspace/page_status_dot.h"
#include "themes/studio_icons.h"
#include "widgets/app_dialog.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/text_fit.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace Velmora {

using namespace Layouting;

namespace {

// Inset of the status dot from the left edge, and of the badge from the right edge.
constexpr int kRowPadding = 10;
constexpr int kBadgeHeight = 18;

// Starts from the widget's own font, so the family follows the style, and sets only the pixel size
// and weight.
QFont rowFont(const QWidget* widget, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

/// A shared file: a lock and the file's name; the full path as tooltip.
QToolButton* makeSharedFileRow(const QString& path)
{
    auto* row = new QToolButton;
    row->setObjectName(QStringLiteral("sharedFileRow"));
    // The full path is stored on the button as a property; the text shows only the file name, and
    // the tooltip shows the full path.
    row->setProperty("path", path);
    row->setProperty("kind", QStringLiteral("text"));
    row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    row->setIcon(StudioIcons::icon(QStringLiteral("lock"), QStringLiteral("muted")));
    row->setIconSize(QSize(13, 13));
    row->setText(QFileInfo(path).fileName());
    row->setToolTip(path);
    row->setAutoRaise(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->setFixedHeight(28);
    row->setFont(rowFont(row, 12));
    return row;
}

} // namespace

// --- SidebarPageRow ---------------------------------------------------------------------------

SidebarPageRow::SidebarPageRow(const QString& pageId, QWidget* parent)
    : QWidget(parent)
    , m_pageId(pageId)
    , m_dot(new PageStatusDot(PageDotState::planned, this))
{
    setObjectName(QStringLiteral("sidebarPageRow"));
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The row has no layout and paints itself, so the dot is placed by hand and centred
    // vertically.
    m_dot->move(kRowPadding, (kHeight - PageStatusDot::kSize) / 2);
}

void SidebarPageRow::setContent(
    const QString& title, PageDotState state, const QString& badge, bool highlighted)
{
    // The dot gets the new state on every call; the row itself repaints only when the title, badge
    // or highlight changed.
    m_dot->setState(state);
    if (title == m_title && badge == m_badge && highlighted == m_highlighted)
        return;
    m_title = title;
    m_badge = badge;
    m_highlighted = highlighted;
    setAccessibleName(title);
    setAccessibleDescription(badge);
    update();
}

void SidebarPageRow::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box is inset 4 px at the sides and 1 px at top and bottom, so the highlights of
    // neighbouring rows do not touch.
    const QRectF box = QRectF(rect()).adjusted(4, 1, -4, -1);
    if (m_highlighted || m_hovered) {
        // A highlight takes precedence over hover: the accent fill with a border, while hover
        // alone gives a raised fill with no border.
        painter.setPen(m_highlighted ? QPen(palette.accentBorder, 1) : Qt::NoPen);
        painter.setBrush(m_highlighted ? palette.accentSoft : palette.raised);
        painter.drawRoundedRect(box, 7, 7);
    }

    int right = width() - kRowPadding;
    if (!m_badge.isEmpty()) {
        const QFont badgeFont = rowFont(this, 11, QFont::DemiBold);
        const int textWidth = TextFit::width(badgeFont, m_badge);
        // The pill is the text width plus 14 px (7 px on each side) and is right-aligned at
        // `right`. For example, in a 240 px row a 20 px wide badge spans x 196 to 230, and the
        // title then ends at 188.
        const QRectF pill(
            right - textWidth - 14, (kHeight - kBadgeHeight) / 2.0, textWidth + 14, kBadgeHeight);
        QColor fill = palette.raised;
        QColor border = palette.borderStrong;
        QColor text = palette.textSoft;
        // "review" is drawn in accent colours and "planned" stays neutral; any other badge is a
        // problem count, drawn red when the dot shows errors and in the warning colour otherwise.
        if (m_badge == QLatin1String("review")) {
            fill = palette.accentSoft;
            border = palette.accentBorder;
            text = palette.accentText;
        } else if (m_badge != QLatin1String("planned")) {
            const bool errors = m_dot->state() == PageDotState::errors;
            fill = errors ? palette.errorSoft : withAlpha(palette.warning, 0.16);
            border = withAlpha(errors ? palette.error : palette.warning, 0.5);
            text = errors ? palette.error : palette.warning;
        }
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), kBadgeHeight / 2.0, kBadgeHeight / 2.0);
        painter.setPen(text);
        painter.setFont(badgeFont);
        painter.drawText(pill, Qt::AlignCenter, m_badge);
        right = int(pill.left()) - 8;
    }

    // Titles start after the padding, the dot and an 8 px gap.
    const int left = kRowPadding + PageStatusDot::kSize + 8;
    const QFont titleFont = rowFont(this, 13, m_highlighted ? QFont::DemiBold : QFont::Normal);
    painter.setFont(titleFont);
    painter.setPen(m_highlighted ? palette.text : palette.textSoft);
    // When a wide badge leaves no room, the width is clamped to 0 rather than going negative, and
    // the elided title is then empty.
    painter.drawText(QRect(left, 0, std::max(0, right - left), kHeight), Qt::AlignVCenter | Qt::AlignLeft,
        TextFit::elided(titleFont, m_title, std::max(0, right - left)));
}

void SidebarPageRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A click is emitted only when the button is released inside the row, so pressing and then
    // dragging out cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}

void SidebarPageRow::contextMenuEvent(QContextMenuEvent* event)
{
    // The row only reports the global position; the sidebar builds and shows the menu.
    Q_EMIT menuRequested(event->globalPos());
    event->accept();
}

void SidebarPageRow::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void SidebarPageRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// --- SidebarSection ---------------------------------------------------------------------------

SidebarSection::SidebarSection(const QString& title, bool open, bool countedWhenClosed, QWidget* parent)
    : QWidget(parent)
    , m_header(new QToolButton)
    , m_count(makeLabel(QString(), QStringLiteral("muted")))
    , m_body(new QWidget)
    , m_bodyLayout(new QVBoxLayout(m_body))
    , m_title(title)
    , m_open(open)
    , m_counted(countedWhenClosed)
{
    m_header->setObjectName(QStringLiteral("sectionHeader"));
    m_header->setProperty("kind", QStringLiteral("text"));
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setAutoRaise(true);
    // The header shows the title in capitals, while its accessible name keeps the title as given.
    m_header->setText(title.toUpper());
    m_header->setIconSize(QSize(12, 12));
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont font = m_header->font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    m_header->setFont(font);
    m_count->setObjectName(QStringLiteral("sectionCount"));
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    connect(m_header, &QToolButton::clicked, this, &SidebarSection::toggle);

    // The header stretches and the count sits at its right end; the body goes below, and
    // refreshHeader hides it while the section is closed.
    Column { Row { stretched(m_header), m_count }.margins(6, 0, 14, 0), m_body }
        .spacing(0)
        .margins(0, 4, 0, 4)
        .attachTo(this);
    // Sets the first chevron, body visibility and count, since no setter has run yet.
    refreshHeader();
}

QString SidebarSection::title() const
{
    return m_title;
}

void SidebarSection::setOpen(bool open)
{
    m_open = open;
    refreshHeader();
}

void SidebarSection::setCount(int count)
{
    m_itemCount = count;
    refreshHeader();
}

QString SidebarSection::countText() const
{
    // Empty while the count label is hidden, that is while the section is open or when it is not
    // counted; isVisibleTo works even before the section is on screen.
    return m_count->isVisibleTo(this) ? m_count->text() : QString();
}

void SidebarSection::refreshHeader()
{
    m_header->setIcon(StudioIcons::icon(
        m_open ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"), QStringLiteral("muted")));
    m_header->setAccessibleName(m_title);
    m_body->setVisible(m_open);
    m_count->setText(QString::number(m_itemCount));
    // A count shows only on a counted section while it is closed; the Authentication section
    // passes false and never shows one.
    m_count->setVisible(m_counted && !m_open);
}

// --- WorkspaceSidebar -------------------------------------------------------------------------

const QStringList& WorkspaceSidebar::sharedUiFiles()
{
    // Paths are relative to the project folder, and only those found on disk are listed.
    static const QStringList files { QStringLiteral("app/lib/app/router.g.dart"),
        QStringLiteral("app/lib/main.dart"), QStringLiteral("app/lib/core/api_client.dart"),
        QStringLiteral("app/lib/core/widgets.dart"), QStringLiteral("app/lib/core/auth/auth_controller.dart"),
        QStringLiteral("app/lib/core/system_pages.dart") };
    return files;
}

const QStringList& WorkspaceSidebar::sharedApiFiles()
{
    static const QStringList files { QStringLiteral("api/src/server.js"),
        QStringLiteral("api/src/auth/accounts.js"), QStringLiteral("api/src/db.js"),
        QStringLiteral("api/src/models/index.js"), QStringLiteral("api/src/routes/index.js") };
    return files;
}

WorkspaceSidebar::WorkspaceSidebar(WorkspaceController& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_refresh(std::make_unique<CoalescedCall>(this, [this] { refresh(); }))
    , m_addButton(makeIconButton(QStringLiteral("plus"), QStringLiteral("Add a page"), 28))
    , m_hideButton(makeIconButton(QStringLiteral("sidebar"), QStringLiteral("Hide the pages pane"), 28))
    , m_authSection(new SidebarSection(QStringLiteral("Authentication"), true, false))
    , m_pagesSection(new SidebarSection(QStringLiteral("Pages"), true, true))
    , m_sharedUiSection(new SidebarSection(QStringLiteral("Shared UI · read-only"), false, true))
    , m_sharedApiSection(new SidebarSection(QStringLiteral("Shared API · read-only"), false, true))
    , m_noPages(
          makeLabel(QStringLiteral("No pages yet. They come from the Plan stage."), QStringLiteral("muted")))
{
    setObjectName(QStringLiteral("workspaceSidebar"));
    setProperty("role", QStringLiteral("panel"));
    setAttribute(Qt::WA_StyledBackground);
    // The pane has a fixed width; the workspace page sweeps it by setting other fixed widths.
    setFixedWidth(kWidth);
    m_addButton->setObjectName(QStringLiteral("sidebarAddPage"));
    m_hideButton->setObjectName(QStringLiteral("sidebarHide"));
    m_noPages->setObjectName(QStringLiteral("sidebarNoPages"));
    m_noPages->setWordWrap(true);
    m_noPages->setContentsMargins(14, 4, 14, 8);
    // The empty-pages label stays first in the pages body, so page rows sit from index 1.
    m_pagesSection->body()->addWidget(m_noPages);
    // Shared files line up with the titles of the page rows above them.
    m_sharedUiSection->body()->setContentsMargins(6, 0, 4, 0);
    m_sharedApiSection->body()->setContentsMargins(6, 0, 4, 0);

    connect(m_addButton, &QToolButton::clicked, this, [this] {
        // The hook is looked up at click time, so a set handed in later through setHooks takes
        // effect.
        if (m_hooks->addPageDialog)
            m_hooks->addPageDialog();
    });
    connect(m_hideButton, &QToolButton::clicked, this, [this] { m_workspace.toggleSidebar(); });

    auto* sections = Column { m_authSection, m_pagesSection, m_sharedUiSection, m_sharedApiSection,
        Stretch {} }.spacing(2)
                         .margins(4, 6, 4, 12)
                         .emerge();
    QLabel* title = makeLabel(QStringLiteral("Explorer"), QStringLiteral("strong"));
    auto* header
        = Row { title, Stretch {}, m_addButton, m_hideButton }.spacing(2).margins(14, 0, 8, 0).emerge();
    header->setFixedHeight(44);
    Column { header, makeDivider(), stretched(makeVerticalScroll(sections)) }.spacing(0).attachTo(this);

    // Every one of these signals ends in the same scheduled refresh through m_refresh, instead of
    // refreshing at once.
    const auto schedule = [this] { m_refresh->schedule(); };
    connect(&workspace, &WorkspaceController::revisionChanged, this, schedule);
    connect(&workspace, &WorkspaceController::busyChanged, this, schedule);
    connect(&workspace.review(), &ReviewState::changed, this, schedule);
    connect(&workspace.check(), &CheckState::changed, this, schedule);
    connect(&workspace.viewState(), &ViewState::changed, this, schedule);
    // A new files revision rereads the shared files from disk straight away.
    connect(&workspace, &WorkspaceController::filesRevisionChanged, this, &WorkspaceSidebar::readSharedFiles);
    connect(&workspace, &WorkspaceController::revisionChanged, this, [this] {
        // Building the app writes the shared files; a rebuilt app may have others.
        if (m_workspace.project().scaffolded != m_sharedScaffolded)
            readSharedFiles();
    });

    // The signals only report later changes, so rows and shared files are filled now.
    refresh();
    readSharedFiles();
}

WorkspaceSidebar::~WorkspaceSidebar() = default;

void WorkspaceSidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(width() - 1, 0, 1, height()), StudioPalette::current().border);
}

void WorkspaceSidebar::setHooks(SharedWorkspaceHooks hooks)
{
    // A null set is replaced by an empty one, so m_hooks is never null and every use can
    // dereference it.
    m_hooks = hooks ? std::move(hooks) : std::make_shared<const WorkspaceHooks>();
    refreshHeader();
}

QStringList WorkspaceSidebar::pageRowIds() const
{
    QStringList ids;
    QVBoxLayout* body = m_pagesSection->body();
    for (int i = 0; i < body->count(); ++i) {
        // The empty-pages label is not a SidebarPageRow, so the cast skips it and only row ids are
        // listed, in on-screen order.
        if (auto* row = qobject_cast<SidebarPageRow*>(body->itemAt(i)->widget()))
            ids.append(row->pageId());
    }
    return ids;
}

void WorkspaceSidebar::refresh()
{
    refreshHeader();
    refreshRows();
}

void WorkspaceSidebar::refreshHeader()
{
    // Adding a page needs a scaffolded project and an idle workspace; the tooltip depends only on
    // whether the hook is there.
    const bool canAdd = m_workspace.project().scaffolded && !m_workspace.isBusy();
    const bool canOpen = bool(m_hooks->addPageDialog);
    m_addButton->setEnabled(canOpen && canAdd);
    m_addButton->setToolTip(
        canOpen ? QStringLiteral("Add a page") : notYetTooltip(QStringLiteral("Adding a page")));
}

SidebarPageRow* WorkspaceSidebar::takeRow(const QString& pageId)
{
    // An existing row is returned as it is. A new row is wired once, and its lambdas capture its
    // page id, so the row always acts for the page it was made for.
    SidebarPageRow* row = m_rows.value(pageId);
    if (row)
        return row;
    row = new SidebarPageRow(pageId);
    m_rows.insert(pageId, row);
    connect(row, &SidebarPageRow::clicked, this, [this, pageId] { m_workspace.selectPage(pageId); });
    connect(row, &SidebarPageRow::menuRequested, this, [this, pageId](const QPoint& at) {
        // pageMenu returns null for a page that has left the project, and then nothing opens; a
        // shown menu deletes itself when it closes.
        if (QMenu* menu = pageMenu(pageId)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(at);
        }
    });
    return row;
}

void WorkspaceSidebar::refreshRows()
{
    const VelmoraProject& project = m_workspace.project();
    const std::optional<PendingEdit>& edit = m_workspace.pendingEdit();
    const std::optional<QString>& selected = m_workspace.selectedPageId();
    const bool pageView = m_workspace.view() == WorkspaceView::page;
    const QHash<QString, WorkspaceController::PageProblems>& problems = m_workspace.problemsByPage();
    // Ids whose rows survive this pass; every row in m_rows that is not listed here is retired at
    // the end.
    QSet<QString> kept;

    const auto fill = [&](SidebarPageRow* row, const PageSpec& page, const QString& title) {
        const bool review = edit && edit->id == page.id;
        const WorkspaceController::PageProblems counts = problems.value(page.id);
        QString badge;
        // Badge priority is a pending review, then the problem count, then "planned", then no
        // badge; for example, a page with 3 problems that is under review shows "review".
        if (review)
            badge = QStringLiteral("review");
        else if (counts.problems > 0)
            badge = QString::number(counts.problems);
        else if (page.status == PageStatus::planned)
            badge = QStringLiteral("planned");
        row->setContent(title, PageStatusDot::stateOf(page.status, review, counts.errors, counts.problems),
            badge, pageView && selected == page.id);
        kept.insert(page.id);
    };

    m_authSection->setVisible(project.signIn.has_value());
    if (project.signIn) {
        SidebarPageRow* row = takeRow(project.signIn->id);
        // The sign-in row is added to its section once; later passes only update its content.
        if (m_authSection->body()->indexOf(row) < 0)
            m_authSection->body()->addWidget(row);
        fill(row, *project.signIn, QStringLiteral("Authentication"));
    }

    QVBoxLayout* body = m_pagesSection->body();
    // A long plan gets its rows a batch per turn of the event loop, top first.
    int made = 0;
    for (int i = 0; i < project.pages.size(); ++i) {
        const PageSpec& page = project.pages[i];
        const bool fresh = !m_rows.contains(page.id);
        // Rows that already exist do not count toward the batch. Once kRowsPerTurn new rows are
        // made, the remaining ids are marked as kept so their rows survive, and another pass is
        // scheduled. If kRowsPerTurn were 20, 50 new pages would take passes of 20, 20 and 10
        // rows.
        if (fresh && made == kRowsPerTurn) {
            for (qsizetype later = i; later < project.pages.size(); ++later)
                kept.insert(project.pages[later].id);
            m_refresh->schedule();
            break;
        }
        made += fresh ? 1 : 0;
        SidebarPageRow* row = takeRow(page.id);
        // Rows keep their widget across changes; only their place follows the plan's order.
        if (body->indexOf(row) != i + 1) {
            body->removeWidget(row);
            body->insertWidget(i + 1, row);
        }
        fill(row, page, page.title);
    }
    m_noPages->setVisible(project.pages.isEmpty());
    // The count covers every page in the plan, even while later rows are still waiting for their
    // batch.
    m_pagesSection->setCount(int(project.pages.size()));

    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        // Rows of removed pages, or of a sign-in page that is gone, are hidden at once and deleted
        // through the event loop.
        it.value()->hide();
        it.value()->deleteLater();
        it = m_rows.erase(it);
    }
}

void WorkspaceSidebar::readSharedFiles()
{
    // Each read gets a new serial, and a result is shown only if no later read has started, so a
    // slow older scan cannot overwrite a newer list.
    const int serial = ++m_sharedRead;
    // The scaffolded flag is recorded here so the revision handler can tell when the app was built
    // or removed.
    m_sharedScaffolded = m_workspace.project().scaffolded;
    if (!m_workspace.project().scaffolded) {
        // An unscaffolded project shows empty sections at once; the bumped serial also drops any
        // scan still running.
        showSharedFiles({});
        return;
    }
    // The worker gets its own copies of the folder and paths and never touches the sidebar; the
    // result returns through the watcher on this thread.
    const QString folder = m_workspace.project().folder;
    QStringList candidates = sharedUiFiles() + sharedApiFiles();
    auto* watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcher<QStringList>::finished, this, [this, watcher, serial] {
        // The watcher is deleted whether or not its result is still wanted.
        watcher->deleteLater();
        if (serial == m_sharedRead)
            showSharedFiles(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([folder, candidates] {
        QStringList existing;
        const QDir root(folder);
        for (const QString& path : candidates) {
            // isFile is false for a missing path or a directory, so only real files are listed.
            if (QFileInfo(root.filePath(path)).isFile())
                existing.append(path);
        }
        return existing;
    }));
}

void WorkspaceSidebar::showSharedFiles(const QStringList& existing)
{
    m_sharedShown = existing;
    const bool scaffolded = m_workspace.project().scaffolded;
    for (SidebarSection* section : { m_sharedUiSection, m_sharedApiSection }) {
        QVBoxLayout* body = section->body();
        // Both sections are rebuilt from scratch: each old row and its layout item are deleted.
        while (QLayoutItem* item = body->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const QStringList& files = section == m_sharedUiSection ? sharedUiFiles() : sharedApiFiles();
        int count = 0;
        // Each section shows the found paths that appear in its own list, in the order the scan
        // found them.
        for (const QString& path : existing) {
            if (!files.contains(path))
                continue;
            QToolButton* row = makeSharedFileRow(path);
            connect(row, &QToolButton::clicked, this, [this, path] {
                // The open hook is read at click time, so a later set of hooks applies to existing
                // rows.
                if (m_hooks->openSharedFile)
                    m_hooks->openSharedFile(path);
            });
            body->addWidget(row);
            ++count;
        }
        section->setCount(count);
        // The sections are shown only for a scaffolded project, even when no file was found.
        section->setVisible(scaffolded);
    }
    Q_EMIT sharedFilesRead();
}

QMenu* WorkspaceSidebar::pageMenu(const QString& pageId)
{
    const PageSpec* page = m_workspace.project().pageById(pageId);
    // Null when the page is no longer in the project, for example when it was removed after its
    // row was made.
    if (!page)
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pageMenu"));
    menu->setToolTipsVisible(true);
    // Pages already generated get "Rewrite" and others get "Write".
    const bool written = page->status == PageStatus::generated;
    QAction* write = menu->addAction(StudioIcons::icon(QStringLiteral("sparkle")),
        written ? QStringLiteral("Rewrite with AI") : QStringLiteral("Write with AI"));
    connect(write, &QAction::triggered, this, [this, pageId] { detach(m_workspace.generatePage(pageId)); });

    const WorkspaceHooks& hooks = *m_hooks;
    // Binds the page id into a one-argument hook; an empty hook stays empty, so addHookAction
    // disables the item and gives it the later tooltip.
    const auto withPage = [pageId](const std::function<void(const QString&)>& hook) -> std::function<void()> {
        if (!hook)
            return {};
        return [hook, pageId] { hook(pageId); };
    };
    addHookAction(menu, QStringLiteral("Edit details"), QStringLiteral("Editing a page's details"),
        withPage(hooks.pageDetails));
    menu->addSeparator();
    // The sign-in page gets the sign-in dialogs and a reset instead of a delete item, so it cannot
    // be deleted from this menu.
    if (page->isSignIn()) {
        addHookAction(menu, QStringLiteral("Authentication options"),
            QStringLiteral("The authentication options dialog"), hooks.authOptions);
        addHookAction(menu, QStringLiteral("Sign-in layout"), QStringLiteral("The sign-in layout dialog"),
            hooks.signInLayout);
        QAction* reset = menu->addAction(
            StudioIcons::icon(QStringLiteral("restart")), QStringLiteral("Reset to the default"));
        connect(reset, &QAction::triggered, this, [this] { confirmResetSignIn(); });
    } else {
        QAction* remove = menu->addAction(StudioIcons::icon(QStringLiteral("close"), QStringLiteral("error")),
            QStringLiteral("Delete page"));
        connect(remove, &QAction::triggered, this, [this, pageId] { confirmDeletePage(pageId); });
    }
    return menu;
}

AppDialog* WorkspaceSidebar::confirmDeletePage(const QString& pageId)
{
    // Passes this pane as the parent and returns the dialog made by the page-dialog function of
    // the same name.
    return Velmora::confirmDeletePage(m_workspace, pageId, this);
}

AppDialog* WorkspaceSidebar::confirmResetSignIn()
{
    return Velmora::confirmResetSignIn(m_workspace, this);
}

} // namespace Velmora
