#pragma once

#include "pages/workspace/workspace_hooks.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QToolButton;
class QVariantAnimation;

namespace Velmora {

class AssistantPanel;
class WorkspaceController;

/// The strip at the right of the stage area that holds the assistant: 340 wide while the
/// assistant is open, else 48 with only the button that opens it again (the width slides over
/// 180 ms, at once under reduced motion). It holds the panel of the page shown in the page
/// view, or the Data stage's panel on the schema view, and makes a new panel whenever that
/// page changes.
///
/// Whether the dock belongs on screen at all is `wanted()`; the stage area places it beside
/// its views and shows it accordingly, following `wantedChanged`.
class AssistantDock : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOpenWidth = 340;
    static constexpr int kClosedWidth = 48;
    static constexpr int kSlideMs = 180;

    AssistantDock(WorkspaceController& workspace, const WorkspaceHooks& hooks, QWidget* parent = nullptr);

    /// Whether the dock should be shown: no edit is reviewed in the stage area, and the stage
    /// view is the schema, or the page view with a page selected.
    bool wanted() const;
    /// The width the dock is going to (340 open, 48 closed).
    int targetWidth() const;
    /// The panel held now: for the selected page on the page view, else the Data stage's.
    AssistantPanel* panel() const { return m_panel; }
    QToolButton* showButton() const { return m_show; }
    /// Whether the width is sliding now.
    bool sliding() const;

Q_SIGNALS:
    /// `wanted()` changed.
    void wantedChanged(bool wanted);
    /// A new panel was made (another page, or the Data stage).
    void panelChanged(AssistantPanel* panel);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    /// The page the panel is for: the selected page on the page view, else none.
    std::optional<QString> panelPage() const;
    void sync();
    void placeChildren();
    void slideTo(int width);

    QPointer<WorkspaceController> m_workspace;
    WorkspaceHooks m_hooks;
    AssistantPanel* m_panel = nullptr;
    std::optional<QString> m_panelPage;
    QToolButton* m_show;
    QVariantAnimation* m_slide;
    bool m_wanted = false;
};

} // namespace Velmora
