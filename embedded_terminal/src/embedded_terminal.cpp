/*
 * Wraps a TerminalView in a margin-less layout and keeps the controller in step with the widget's
 * properties. The constructor and setProperties() both apply the theme and text style to the view
 * and then push callbacks, interactivity and working folder to the controller through
 * syncController(). The view hands each key to handleKey() first, so the copy shortcut can be
 * taken before the view acts on it. Focus goes to the view on the first show and on a mouse press.
 */
#include "embedded_terminal.h"

#include "terminal_key_map.h"
#include "terminal_view.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace Velmora {

EmbeddedTerminal::EmbeddedTerminal(
    EmbeddedTerminalController* controller, Properties properties, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_properties(std::move(properties))
    , m_view(new TerminalView(controller->terminal(), controller->selection(), this))
{
    m_view->setTheme(m_properties.theme);
    m_view->setTextStyle(m_properties.textStyle);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    // Focus requests on this widget go to the view, which takes the keyboard input.
    setFocusProxy(m_view);

    m_view->setKeyHandler([this](QKeyEvent* event) { return handleKey(event); });
    syncController();
}

EmbeddedTerminal::~EmbeddedTerminal() = default;

void EmbeddedTerminal::setProperties(Properties properties)
{
    m_properties = std::move(properties);
    m_view->setTheme(m_properties.theme);
    m_view->setTextStyle(m_properties.textStyle);
    syncController();
}

void EmbeddedTerminal::syncController()
{
    // m_controller is a QPointer, so it turns null once the controller is destroyed; then nothing
    // is synced.
    if (!m_controller)
        return;
    m_controller->onRunStart = m_properties.onRunStart;
    m_controller->onRunComplete = m_properties.onRunComplete;
    m_controller->onRunError = m_properties.onRunError;
    m_controller->setInteractive(m_properties.isInteractive);
    m_controller->setWorkingDirectory(m_properties.workingDirectory);
}

bool EmbeddedTerminal::handleKey(QKeyEvent* event)
{
    // Only a key press of C with the copy modifier is examined; every other key returns false and
    // is left to the view.
    if (event->type() != QEvent::KeyPress || !hasCopyModifier(event->modifiers())
        || event->key() != Qt::Key_C)
        return false;
    // With the controller gone, the copy key is consumed and nothing happens.
    if (!m_controller)
        return true;
    if (m_controller->hasSelection()) {
        m_controller->copyToClipboard();
        return true;
    }
    // Not interactive: the key is swallowed. Interactive: the view sends it on (an interrupt).
    return !m_properties.isInteractive;
}

void EmbeddedTerminal::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus is taken only on the first show, so later shows do not pull focus away from other
    // widgets.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        m_view->setFocus(Qt::OtherFocusReason);
    }
}

void EmbeddedTerminal::mousePressEvent(QMouseEvent* event)
{
    if (!m_view->hasFocus())
        m_view->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

} // namespace Velmora
