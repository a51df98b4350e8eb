/*
 * The bottom bar switches between a busy row (spinner and label) and an idle row of status texts.
 * Signals from the terminal controller, the workspace and the check state all go through a
 * coalesced refresh. That refresh reads the current state and rewrites each text, colour, tooltip
 * and click handler. Palette changes only repaint, since the texts do not depend on them.
 */
#include "pages/workspace/terminal/workspace_status_bar.h"

#include "controllers/terminal_controller.h"
#include "controllers/workspace_controller.h"
#include "core/detach.h"
#include "pages/controller_widgets.h"
#include "pages/workspace/terminal/run_status.h"
#include "pages/workspace/terminal/terminal_toggle.h"
#include "services/host_os.h"
#include "themes/studio_palette.h"
#include "widgets/layouting.h"
#include "widgets/studio/appearance_button.h"
#include "widgets/studio/indicators.h"
#include "widgets/terminal/status_text.h"

#include <QPainter>

namespace Velmora {

using namespace Layouting;

WorkspaceStatusBar::WorkspaceStatusBar(
    WorkspaceController& workspace, TerminalController& terminals, ThemeController& theme, QWidget* parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_terminals(&terminals)
    , m_toggle(new TerminalToggle(workspace))
    , m_spinner(new Spinner(14))
    , m_busy(new StatusText({}, "textSoft"))
    , m_database(new StatusText)
    , m_api(new StatusText)
    , m_app(new StatusText)
    , m_problems(new StatusText)
    , m_folder(new StatusText)
{
    setFixedHeight(kHeight);
    auto* appearance = makeAppearanceButton(theme);
    appearance->setFixedSize(26, 26);
    appearance->setIconSize(QSize(15, 15));

    m_problems->setToolTip(QStringLiteral("Show the problems"));
    // Guarded click handlers: the workspace may be gone before the bar is.
    m_problems->setOnClick([this] {
        if (m_workspace)
            m_workspace->showCheck();
    });
    m_folder->setMonospace(true);
    m_folder->setUnderline(true);
    m_folder->setToolTip(QStringLiteral("Open the project folder"));
    m_folder->setOnClick([this] {
        if (m_workspace)
            detach(HostOs::openFolder(m_workspace->project().folder));
    });

    // Both rows become widgets of their own, so refresh can show one and hide the other.
    m_busyArea = Row { m_spinner, stretched(m_busy) }.spacing(8).emerge();
    m_idleArea = Row { m_database, m_api, m_app, m_problems, Stretch {}, stretched(m_folder, 0) }
                     .spacing(16)
                     .emerge();
    // A fixed vertical size keeps the underlined folder text from growing taller than its line.
    m_folder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Row { appearance, m_toggle, stretched(m_busyArea), stretched(m_idleArea) }
        .spacing(10)
        .margins(8, 0, 12, 0)
        .attachTo(this);

    connect(&terminals, &TerminalController::statusChanged, this, &WorkspaceStatusBar::scheduleRefresh);
    connect(&workspace, &WorkspaceController::busyChanged, this, &WorkspaceStatusBar::scheduleRefresh);
    connect(&workspace, &WorkspaceController::revisionChanged, this, &WorkspaceStatusBar::scheduleRefresh);
    connect(&workspace.check(), &CheckState::changed, this, &WorkspaceStatusBar::scheduleRefresh);
    connect(&PaletteNotifier::instance(), &PaletteNotifier::changed, this, qOverload<>(&QWidget::update));
    refresh();
}

void WorkspaceStatusBar::scheduleRefresh()
{
    m_refresh.schedule();
}

void WorkspaceStatusBar::refresh()
{
    // With either controller gone, the bar keeps whatever it showed last.
    if (!m_workspace || !m_terminals)
        return;
    const bool busy = m_workspace->isBusy();
    m_busyArea->setVisible(busy);
    m_idleArea->setVisible(!busy);
    // While busy, only the label is updated; the idle texts keep their old values until the next
    // idle refresh.
    if (busy) {
        m_busy->setText(m_workspace->busy());
        return;
    }

    const VelmoraProject& project = m_workspace->project();
    // The database type's label and the database name, joined by " · ".
    m_database->setText(enumLabel(project.db.type) + QStringLiteral(" · ") + project.db.database);

    // The click handler is reset on every refresh. A clickable status installs one that opens that
    // session's output; any other status clears it, so no earlier handler is left behind.
    const auto showRun = [this](StatusText* text, const RunStatus& status, RunSession session) {
        text->setText(status.text);
        text->setColor(status.role);
        text->setToolTip(status.clickable ? QStringLiteral("Show the output") : QString());
        if (status.clickable)
            text->setOnClick([this, session] {
                if (m_workspace)
                    m_workspace->showTerminal(session);
            });
        else
            text->setOnClick({});
    };
    showRun(m_api, apiRunStatus(m_terminals->session(RunSession::api), project.apiPort), RunSession::api);
    showRun(m_app, appRunStatus(m_terminals->session(RunSession::app)), RunSession::app);

    const std::optional<BuildErrors>& result = m_workspace->buildErrors();
    // The problem count stays hidden until the check has produced a result; while it is hidden,
    // its text and colour are left as they were.
    m_problems->setVisible(result.has_value());
    if (result) {
        m_problems->setText(problemCountText(*result));
        m_problems->setColor(problemCountRole(*result));
    }
    m_folder->setText(project.folder);
}

QStringList WorkspaceStatusBar::statusTexts() const
{
    // Mirrors refresh: while busy, or with no workspace, only the busy label is reported.
    if (!m_workspace || m_workspace->isBusy())
        return { m_busy->text() };
    QStringList texts { m_database->text(), m_api->text(), m_app->text() };
    // The problem count is listed only while it is visible.
    if (m_problems->isVisibleTo(this))
        texts << m_problems->text();
    texts << m_folder->text();
    return texts;
}

void WorkspaceStatusBar::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    // A chrome fill with a 1-pixel border line along the top edge.
    painter.fillRect(rect(), palette.chrome);
    painter.fillRect(QRect(0, 0, width(), 1), palette.border);
}

} // namespace Velmora
