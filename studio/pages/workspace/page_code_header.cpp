/*
 * Holds the text rules of the page code view as free functions, along with the header bar that
 * uses some of them. The constructor builds the title row, the purpose line and the buttons, and
 * forwards clicks and menu actions as signals. showPage fills every label from a PageSpec and sets
 * which controls are enabled or shown. It can be called again whenever the page or the busy state
 * changes.
 */
#include "pages/workspace/page_code_header.h"

#include "pages/projects/project_widgets.h"
#include "pages/workspace/workspace_hooks.h"
#include "themes/studio_icons.h"
#include "themes/studio_palette.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/tag.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace Velmora {

using namespace Layouting;

namespace PageCodeRules {

QString title(const PageSpec& page)
{
    return page.isSignIn() ? QStringLiteral("Authentication") : page.title;
}

QString accessTag(const PageSpec& page)
{
    return page.requiresAuth ? QStringLiteral("signed in") : QStringLiteral("public");
}

QString writeLabel(const PageSpec& page)
{
    return page.status == PageStatus::generated ? QStringLiteral("Rewrite page")
                                                : QStringLiteral("Write with AI");
}

QString endpointLine(const QString& pageId, const PageEndpoint& endpoint)
{
    // A path of "/" adds nothing. Example: GET for page id orders with path "/" gives "GET
    // /api/orders"; with path "/open" it gives "GET /api/orders/open".
    const QString path = endpoint.path == QLatin1String("/") ? QString() : endpoint.path;
    return endpoint.method + QStringLiteral(" /api/") + pageId + path;
}

QStringList uiFiles(const QStringList& files, const QString& apiFile)
{
    QStringList ui = files;
    // Removes every occurrence of apiFile, keeping the order of the other files.
    ui.removeAll(apiFile);
    return ui;
}

QString fileTabLabel(const QString& path, const QString& uiDir, bool dirty)
{
    // The prefix check is a plain string match. Example: uiDir "app/orders/" and path
    // "app/orders/list.tsx" give "list.tsx", or "list.tsx •" when dirty. A uiDir with no trailing
    // slash leaves a leading "/". A path outside uiDir is shown whole.
    const QString shown = path.startsWith(uiDir) ? path.mid(uiDir.size()) : path;
    return dirty ? shown + QStringLiteral(" •") : shown;
}

QString saveLabel(qsizetype unsaved)
{
    // Example: 3 unsaved files give "Save (3)".
    return QStringLiteral("Save (%1)").arg(unsaved);
}

} // namespace PageCodeRules

// m_menu is declared before m_reset and m_delete, so the menu exists by the time their
// initialisers call addAction. The menu is parented to the header, which deletes it along with its
// actions.
PageCodeHeader::PageCodeHeader(QWidget* parent)
    : QWidget(parent)
    , m_title(makeLabel(QString(), QStringLiteral("heading")))
    , m_route(new Tag(QString(), TagStyle { .monospace = true }))
    , m_access(new Tag(QString()))
    , m_purpose(new ElidedLabel(QString(), QStringLiteral("soft")))
    , m_details(makeButton(QStringLiteral("Details"), QString(), QStringLiteral("info")))
    , m_write(makeButton(QString(), QStringLiteral("filled"), QStringLiteral("sparkle")))
    , m_more(makeIconButton(QStringLiteral("more"), QStringLiteral("More")))
    , m_menu(new QMenu(this))
    , m_reset(m_menu->addAction(
          StudioIcons::icon(QStringLiteral("restart")), QStringLiteral("Reset to the default")))
    , m_delete(m_menu->addAction(
          StudioIcons::icon(QStringLiteral("close"), QStringLiteral("error")), QStringLiteral("Delete page")))
{
    setObjectName(QStringLiteral("pageCodeHeader"));
    m_title->setObjectName(QStringLiteral("pageCodeTitle"));
    m_route->setObjectName(QStringLiteral("pageCodeRoute"));
    m_access->setObjectName(QStringLiteral("pageCodeAccess"));
    m_purpose->setObjectName(QStringLiteral("pageCodePurpose"));
    m_details->setObjectName(QStringLiteral("pageCodeDetails"));
    m_write->setObjectName(QStringLiteral("pageCodeWrite"));
    m_more->setObjectName(QStringLiteral("pageCodeMore"));
    m_menu->setObjectName(QStringLiteral("pageCodeMenu"));
    m_menu->setToolTipsVisible(true);
    // InstantPopup opens the menu on any click of the button rather than through a separate arrow.
    m_more->setMenu(m_menu);
    m_more->setPopupMode(QToolButton::InstantPopup);

    Row {
        stretched(Column {
            Row { m_title, m_route, m_access, Stretch {} }.spacing(8),
            m_purpose,
        }
                      .spacing(4)
                      .emerge()),
        Space { 16 },
        m_details,
        m_write,
        m_more,
    }
        .spacing(8)
        .margins(20, 12, 16, 12)
        .attachTo(this);

    connect(m_details, &QPushButton::clicked, this, &PageCodeHeader::detailsClicked);
    connect(m_write, &QPushButton::clicked, this, &PageCodeHeader::writeClicked);
    connect(m_reset, &QAction::triggered, this, &PageCodeHeader::resetClicked);
    connect(m_delete, &QAction::triggered, this, &PageCodeHeader::deleteClicked);
}

void PageCodeHeader::showPage(const PageSpec& page, bool busy, bool canOpenDetails)
{
    m_title->setText(PageCodeRules::title(page));
    m_route->setText(page.route);
    m_access->setText(PageCodeRules::accessTag(page));
    // Newlines become spaces so the purpose fits the single elided line, while the tooltip keeps
    // the original text; an empty purpose hides the line.
    m_purpose->setText(QString(page.purpose).replace(u'\n', u' '));
    m_purpose->setToolTip(page.purpose);
    m_purpose->setVisible(!page.purpose.isEmpty());
    m_details->setEnabled(canOpenDetails);
    // A disabled Details button explains itself through the not-yet tooltip; the tooltip is
    // cleared when the button is enabled.
    m_details->setToolTip(
        canOpenDetails ? QString() : notYetTooltip(QStringLiteral("The page details dialog")));
    m_write->setText(PageCodeRules::writeLabel(page));
    m_write->setEnabled(!busy);
    // Exactly one of reset and delete is visible: reset for the sign-in page, delete for any other
    // page. Both follow the busy state, like the write button.
    m_reset->setVisible(page.isSignIn());
    m_delete->setVisible(!page.isSignIn());
    m_reset->setEnabled(!busy);
    m_delete->setEnabled(!busy);
}

void PageCodeHeader::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    // Fills the background, then draws a 1 px divider along the bottom row.
    painter.fillRect(rect(), palette.bg);
    painter.fillRect(QRect(0, height() - 1, width(), 1), palette.divider);
}

} // namespace Velmora
