/*
 * Shows the state of the editor's language server in a thin strip under the code: a coloured dot,
 * a one-line text and a Restart button. ServerStatusBar reads the server kind, status and message
 * from its CodeEditor each time the editor emits serverStatusChanged, and rebuilds all three
 * widgets from them. CodeEditorPane stacks the editor over the bar and listens to the same signal
 * to hide the bar while the editor has no server kind. This keeps the bar's content, which sync
 * sets, and its visibility, which the pane sets, in step.
 */
#include "editors/code_editor.h"
#include "services/language_servers/language_servers.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/indicators.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace Velmora {

namespace {

constexpr int kBarHeight = 32;

} // namespace

ServerStatusBar::ServerStatusBar(CodeEditor* editor, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_dot(new StatusDot("muted", 8))
    , m_text(makeLabel({}, QStringLiteral("muted")))
    , m_restart(makeButton(tr("Restart"), QStringLiteral("text")))
{
    setFixedHeight(kBarHeight);
    // An Ignored horizontal policy lets a long failure message be cut off instead of widening the
    // bar or the pane; the full text stays reachable through the tooltip that sync sets.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(8);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    row->addWidget(m_restart, 0, Qt::AlignVCenter);
    connect(m_restart, &QPushButton::clicked, this, [this] {
        // The editor pointer may be null, so the click does nothing without an editor.
        if (m_editor)
            m_editor->restartServer();
    });
    if (m_editor)
        connect(m_editor, &CodeEditor::serverStatusChanged, this, &ServerStatusBar::sync);
    // Called once here so the bar shows the editor's current state before the first signal
    // arrives.
    sync();
}

void ServerStatusBar::sync()
{
    // With no editor or no server kind, the text is cleared and Restart is hidden; the dot keeps
    // whatever colour it last had.
    if (!m_editor || !m_editor->serverKind()) {
        m_text->clear();
        m_restart->hide();
        return;
    }
    const LanguageServerKind kind = *m_editor->serverKind();
    const QString label = labelOf(kind);
    QString text;
    ColorRef colour;
    switch (m_editor->serverStatus()) {
    case CodeEditor::ServerStatus::starting:
        // JavaScript gets its own starting text because its first start also installs it.
        text = kind == LanguageServerKind::javascript
            ? QStringLiteral("Starting JavaScript language service (the first start installs it)…")
            : QStringLiteral("Starting ") + label + QStringLiteral("…");
        colour = "muted";
        break;
    case CodeEditor::ServerStatus::on:
        text = label + QStringLiteral(": completions on");
        colour = "success";
        break;
    case CodeEditor::ServerStatus::stopped:
        text = label + QStringLiteral(" stopped");
        colour = "warning";
        break;
    case CodeEditor::ServerStatus::failed:
        text = label + QStringLiteral(" unavailable");
        // A non-empty message is appended after a colon, for example "<label> unavailable:
        // <message>".
        if (!m_editor->serverMessage().isEmpty())
            text += QStringLiteral(": ") + m_editor->serverMessage();
        colour = "error";
        break;
    }
    m_dot->setColor(colour);
    m_text->setText(text);
    m_text->setToolTip(text);
    // Restart shows only once the server has ended, either stopped or failed; while it is starting
    // or on, the button stays hidden.
    const bool ended = m_editor->serverStatus() == CodeEditor::ServerStatus::stopped
        || m_editor->serverStatus() == CodeEditor::ServerStatus::failed;
    m_restart->setVisible(ended);
}

void ServerStatusBar::paintEvent(QPaintEvent*)
{
    // The panel colour with a line between it and the code above.
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.fillRect(rect(), palette.panel);
    // Draws a one-pixel divider along the top edge.
    painter.fillRect(QRect(0, 0, width(), 1), palette.divider);
}

CodeEditorPane::CodeEditorPane(QWidget* parent)
    : QWidget(parent)
    , m_editor(new CodeEditor)
    , m_statusBar(new ServerStatusBar(m_editor))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_editor, 1);
    column->addWidget(m_statusBar);
    // Only visibility is decided here; the bar's own sync fills its content from the same signal.
    auto showBar = [this] { m_statusBar->setVisible(m_editor->serverKind().has_value()); };
    connect(m_editor, &CodeEditor::serverStatusChanged, this, showBar);
    showBar();
}

} // namespace Velmora
