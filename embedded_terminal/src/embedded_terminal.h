#pragma once

#include "embedded_terminal_controller.h"
#include "terminal_theme.h"

#include <QPointer>
#include <QWidget>

namespace Velmora {

class TerminalView;

/// The terminal control: a TerminalView over a controller's emulator model and selection, with
/// the copy keys of the studio.
///
/// Its properties go to the controller on creation and on every setProperties(): first the three
/// run callbacks, then isInteractive, then workingDirectory (which may start the shell there).
/// Control+C (Command+C on macOS) copies when text is selected; otherwise it is swallowed unless
/// the terminal is interactive, when it reaches the process as an interrupt.
class EmbeddedTerminal : public QWidget {
    Q_OBJECT
public:
    struct Properties {
        std::optional<QString> workingDirectory;
        bool isInteractive = true;
        TerminalTheme theme = tolTerminalTheme(TerminalBrightness::Dark);
        TerminalTextStyle textStyle;
        std::function<void(const CmdRunStartEvent&)> onRunStart;
        std::function<void(const CmdRunCompleteEvent&)> onRunComplete;
        std::function<void(const CmdRunErrorEvent&)> onRunError;
    };

    EmbeddedTerminal(
        EmbeddedTerminalController* controller, Properties properties, QWidget* parent = nullptr);
    ~EmbeddedTerminal() override;

    /// A rebuild with new properties.
    void setProperties(Properties properties);
    const Properties& properties() const { return m_properties; }

    EmbeddedTerminalController* controller() const { return m_controller; }
    TerminalView* view() const { return m_view; }

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool handleKey(QKeyEvent* event);
    void syncController();

    QPointer<EmbeddedTerminalController> m_controller;
    Properties m_properties;
    TerminalView* m_view;
    bool m_focusedOnce = false;
};

} // namespace Velmora
