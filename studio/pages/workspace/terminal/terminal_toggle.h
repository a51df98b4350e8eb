#pragma once

#include <QAbstractButton>
#include <QPointer>

namespace Velmora {

class WorkspaceController;

/// The status bar's terminal switch: the terminal icon and "Terminal", on the brand gradient in
/// white while the terminal is shown. Clicking calls toggleTerminal.
class TerminalToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit TerminalToggle(WorkspaceController& workspace, QWidget* parent = nullptr);

    /// The terminal view is shown.
    bool isHighlighted() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refresh();

    QPointer<WorkspaceController> m_workspace;
    bool m_hovered = false;
};

} // namespace Velmora
