/*
 * Shows the API and app run buttons and the menus they open, keeping their text and icons in step
 * with the running sessions. Pressing the API button opens its action menu while the API runs and
 * starts it directly otherwise. The app button always opens a menu: the app's actions while it
 * runs, the device list otherwise. Status, revision and palette changes all schedule refresh,
 * which resets each button's text and icon and the app button's kind property.
 */
#include "pages/workspace/terminal/run_buttons.h"

#include "controllers/terminal_controller.h"
#include "controllers/workspace_controller.h"
#include "core/detach.h"
#include "pages/workspace/terminal/run_status.h"
#include "services/host_os.h"
#include "themes/studio_icons.h"
#include "themes/studio_palette.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"

#include <QMenu>
#include <QPainter>
#include <QPushButton>

namespace Velmora {

using namespace Layouting;

namespace {

/// A status dot as an icon: filled, or a ring.
QIcon dotIcon(const QColor& color, bool hollow)
{
    // Drawn at twice the logical size so the 10-pixel dot stays sharp on high-density screens.
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(10, 10) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hollow) {
        painter.setPen(QPen(color, 1.6));
        painter.setBrush(Qt::NoBrush);
        // The ring is inset 1.5 pixels so its 1.6-pixel pen stays inside the 10-pixel pixmap; the
        // filled dot needs only a 1-pixel margin.
        painter.drawEllipse(QRectF(1.5, 1.5, 7, 7));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(1, 1, 8, 8));
    }
    painter.end();
    return QIcon(pixmap);
}

void popUnder(QMenu* menu, QWidget* button)
{
    // Pressing the button while its menu is open closes the menu instead of reopening it;
    // otherwise the menu opens 4 pixels below the button's left edge.
    if (menu->isVisible())
        menu->close();
    else
        menu->popup(button->mapToGlobal(QPoint(0, button->height() + 4)));
}

} // namespace

RunButtons::RunButtons(WorkspaceController& workspace, TerminalController& terminals, QWidget* parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_terminals(&terminals)
    , m_api(makeButton(QStringLiteral("Run API")))
    , m_app(makeButton(QStringLiteral("Run app"), QStringLiteral("filled"), QStringLiteral("play")))
    , m_apiMenu(new QMenu(this))
    , m_appMenu(new QMenu(this))
    , m_deviceMenu(new QMenu(this))
{
    m_apiMenu->addAction(
        StudioIcons::icon(QStringLiteral("restart")), QStringLiteral("Restart API"), this, [this] {
            // Every action checks ready first, because either guarded controller may already be
            // gone when the menu is used.
            if (ready())
                m_terminals->restart(RunSession::api);
        });
    m_apiMenu->addAction(StudioIcons::icon(QStringLiteral("stop")), QStringLiteral("Stop API"), this, [this] {
        if (ready())
            detach(m_workspace->stopApi());
    });
    m_apiMenu->addAction(
        StudioIcons::icon(QStringLiteral("terminal")), QStringLiteral("Show output"), this, [this] {
            if (ready())
                m_workspace->showTerminal(RunSession::api);
        });

    m_appMenu->addAction(
        StudioIcons::icon(QStringLiteral("bolt")), QStringLiteral("Hot reload"), this, [this] {
            if (ready())
                detach(m_workspace->hotReload());
        });
    m_appMenu->addAction(
        StudioIcons::icon(QStringLiteral("restart")), QStringLiteral("Restart"), this, [this] {
            if (ready())
                m_terminals->restart(RunSession::app);
        });
    m_appMenu->addAction(StudioIcons::icon(QStringLiteral("stop")), QStringLiteral("Stop"), this, [this] {
        if (ready())
            detach(m_workspace->stopApp());
    });
    m_appMenu->addAction(
        StudioIcons::icon(QStringLiteral("terminal")), QStringLiteral("Show output"), this, [this] {
            if (ready())
                m_workspace->showTerminal(RunSession::app);
        });

    // The device menu is filled once here from HostOs::runDevices; each action holds its own copy
    // of the device id.
    for (const RunDevice& device : HostOs::runDevices()) {
        const QString id = device.id;
        m_deviceMenu->addAction(device.label, this, [this, id] {
            if (ready())
                detach(m_workspace->runApp(id));
        });
    }

    m_api->setObjectName(QStringLiteral("runApi"));
    m_app->setObjectName(QStringLiteral("runApp"));
    for (QPushButton* button : { m_api, m_app })
        button->setCursor(Qt::PointingHandCursor);
    Row { m_api, m_app }.spacing(8).attachTo(this);

    connect(m_api, &QPushButton::clicked, this, &RunButtons::pressApi);
    connect(m_app, &QPushButton::clicked, this, &RunButtons::pressApp);
    connect(&terminals, &TerminalController::statusChanged, this, &RunButtons::scheduleRefresh);
    connect(&workspace, &WorkspaceController::revisionChanged, this, &RunButtons::scheduleRefresh);
    // Palette changes matter because the dot icons are pixmaps with the palette colour painted
    // into them.
    connect(&PaletteNotifier::instance(), &PaletteNotifier::changed, this, &RunButtons::scheduleRefresh);
    // Called directly once so the buttons are right before any signal fires.
    refresh();
}

bool RunButtons::ready() const
{
    return m_workspace && m_terminals;
}

QMenu* RunButtons::appMenu() const
{
    // When a controller is gone this falls back to the device menu, whose actions do nothing
    // without ready.
    return ready() && m_workspace->appRunning() ? m_appMenu : m_deviceMenu;
}

void RunButtons::pressApi()
{
    if (!ready())
        return;
    // Unlike a stopped app, a stopped API starts at once, without a menu.
    if (m_workspace->apiRunning())
        popUnder(m_apiMenu, m_api);
    else
        detach(m_workspace->runApi());
}

void RunButtons::pressApp()
{
    // appMenu already falls back when a controller is gone, and each menu action checks ready
    // itself.
    popUnder(appMenu(), m_app);
}

void RunButtons::scheduleRefresh()
{
    m_refresh.schedule();
}

void RunButtons::refresh()
{
    if (!ready())
        return;
    const StudioPalette& palette = StudioPalette::current();
    if (m_workspace->apiRunning()) {
        m_api->setText(
            QStringLiteral("API :") + QString::number(shownApiPort(m_workspace->project().apiPort)));
        m_api->setIcon(dotIcon(palette.success, false));
    } else {
        m_api->setText(QStringLiteral("Run API"));
        m_api->setIcon(dotIcon(palette.muted, true));
    }
    // The app button is filled only while the app is not running; a running app gets the empty
    // kind.
    const QString appKind = m_workspace->appRunning() ? QString() : QStringLiteral("filled");
    if (m_workspace->appRunning()) {
        m_app->setText(QStringLiteral("App running"));
        m_app->setIcon(dotIcon(palette.success, false));
    } else {
        m_app->setText(QStringLiteral("Run app"));
        m_app->setIcon(StudioIcons::icon(QStringLiteral("play"), QStringLiteral("onAccent")));
    }
    // The property is written only when it differs, so repeated refreshes do not reapply the same
    // kind.
    if (m_app->property("kind").toString() != appKind)
        setStyleProperty(m_app, "kind", appKind);
}

} // namespace Velmora
