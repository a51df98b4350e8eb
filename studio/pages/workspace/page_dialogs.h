#pragma once

#include "models/enums.h"
#include "widgets/studio/growing_text_field.h"

#include <QAbstractButton>
#include <QHash>
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

class QComboBox;

namespace Velmora {

class AppDialog;
class WorkspaceController;

/// A switch with its label: the text at the left, the sliding knob at the right. Checkable;
/// a click anywhere on it toggles.
class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(const QString& text, bool checked = false, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

/// "Page type": the page patterns by label. A page with no particular type is custom.
class PageTypeSelector : public QWidget {
    Q_OBJECT
public:
    explicit PageTypeSelector(PagePattern pattern = PagePattern::custom, QWidget* parent = nullptr);

    PagePattern pattern() const;
    void setPattern(PagePattern pattern);
    QComboBox* combo() const { return m_combo; }

private:
    QComboBox* m_combo;
};

/// "Who can open it": a selectable chip per role, the project's roles first, then the page's
/// own others. None chosen means every signed-in user.
class RolesSelector : public QWidget {
    Q_OBJECT
public:
    RolesSelector(const QStringList& projectRoles, const QStringList& chosen, QWidget* parent = nullptr);

    /// Whether the selector is offered at all: only when there are roles to choose from.
    static bool shownFor(const QStringList& projectRoles, const QStringList& pageRoles);

    /// The chosen roles, in the order of the chips.
    QStringList chosenRoles() const;
    QStringList roles() const { return m_order; }
    QAbstractButton* chip(const QString& role) const { return m_chips.value(role); }

private:
    QStringList m_order;
    QHash<QString, QAbstractButton*> m_chips;
};

/// "Add a page": a title, what the page should do, its type, who can open it and whether the menu
/// shows it. "Write page" takes it only with a title and a description, then adds the page to
/// the plan and writes it. Not awaited: the dialog is open when this returns.
AppDialog* showAddPageDialog(WorkspaceController& workspace, QWidget* parent);

/// "Page details" of a planned page: title, route, purpose, type, roles, menu and sign-in. "Save"
/// refuses a route another page has (an error toast, the dialog stays); otherwise it changes
/// the page in place and saves it with the router. The sign-in page gets the "Authentication"
/// dialog instead. Null for an unknown page.
AppDialog* showPageDetailsDialog(WorkspaceController& workspace, const QString& pageId, QWidget* parent);

/// "Authentication": how sign-in should work and look, kept as the sign-in page's purpose.
/// "Save and rewrite" then writes the sign-in screens again. Null when the app has no sign-in
/// page.
AppDialog* showSignInDetailsDialog(WorkspaceController& workspace, QWidget* parent);

/// The words of a confirmation: its title, its message and its (destructive) button.
struct ConfirmText {
    QString title;
    QString message;
    QString confirmLabel;
};
/// "Delete <title>?" before a page goes with its files.
ConfirmText deletePageConfirmation(const QString& pageTitle);
/// "Reset authentication?" before the default sign-in screens come back.
ConfirmText resetSignInConfirmation();

/// Asks before deleting the page; deletes it when confirmed. Null for the sign-in page or an
/// unknown page. Not awaited: the dialog is open when this returns.
AppDialog* confirmDeletePage(WorkspaceController& workspace, const QString& pageId, QWidget* parent);
/// Asks before putting the default sign-in screens back; does it when confirmed.
AppDialog* confirmResetSignIn(WorkspaceController& workspace, QWidget* parent);

} // namespace Velmora
