#pragma once

#include <QString>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QWidget;

namespace Velmora {

/// What the workspace's screens open: the page dialogs, the design and sign-in dialogs, and the
/// views of the stages that are made elsewhere. The workspace page owns one set and hands it to
/// the sidebar, the plan view, the cards and the assistant. A hook that is empty has nothing to
/// open yet: its button or menu item is disabled and says so in its tooltip.
struct WorkspaceHooks {
    // Page dialogs.
    std::function<void()> addPageDialog;
    /// The page details dialog; the sign-in page gets its own.
    std::function<void(const QString& pageId)> pageDetails;
    std::function<void(const QString& pageId)> listFeatures;
    std::function<void(const QString& pageId)> pageTransition;
    std::function<void(const QString& path)> openSharedFile;

    // Sign-in dialogs. `signIn` picks the accounts table and its columns.
    std::function<void()> signIn;
    std::function<void()> authOptions;
    std::function<void()> signInLayout;

    // Design dialogs.
    std::function<void()> appSettings;
    std::function<void()> appTheme;
    std::function<void()> appLayout;

    // Cards shown in the assistant's header; each returns a new widget, or null when there is none.
    std::function<QWidget*(const QString& pageId)> transitionCard;
    std::function<QWidget*()> authOptionsCard;

    // Views of the stages; each returns a new widget. The page code view gets the page's id.
    std::function<QWidget*()> schemaView;
    std::function<QWidget*()> checkView;
    std::function<QWidget*()> shipView;
    std::function<QWidget*(const QString& pageId)> pageCodeView;
};

using SharedWorkspaceHooks = std::shared_ptr<const WorkspaceHooks>;

/// The tooltip of a control whose dialog or view is not there yet.
inline QString notYetTooltip(const QString& what)
{
    return what + QStringLiteral(" comes in a later version of the studio.");
}

/// Adds a menu item that runs `run`, enabled when `enabled`. Without anything to run (an empty
/// hook) it is disabled and its tooltip says that `what` comes later.
QAction* addHookAction(
    QMenu* menu, const QString& text, const QString& what, std::function<void()> run, bool enabled = true);

} // namespace Velmora
