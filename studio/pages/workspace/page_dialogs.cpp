/*
 * Builds the workspace's page dialogs: one to add a page, one to edit a page's details, one to
 * describe authentication, and the destructive confirmations for deleting a page or resetting
 * authentication. Small custom widgets make up the forms: a drawn switch, pill-shaped role chips,
 * a page-type combo box and a role picker. Each dialog checks its form when its confirm button is
 * clicked, closes, and then hands the change to the WorkspaceController as a detached task. A
 * QPointer guard, together with closeWithWorkspace, keeps a dialog from acting on a workspace that
 * is closing or already destroyed.
 */
#include "pages/workspace/page_dialogs.h"

#include "controllers/workspace_controller.h"
#include "core/detach.h"
#include "core/toasts.h"
#include "models/enum_traits.h"
#include "pages/workspace/flow_layout.h"
#include "themes/app_theme.h"
#include "themes/studio_palette.h"
#include "widgets/app_dialog.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>

#include <cmath>
#include <functional>

namespace Velmora {

using namespace Layouting;

namespace {

// The switch track is 34 by 18 pixels. Its knob is inset 3 pixels inside it.
constexpr int kSwitchWidth = 34;
constexpr int kSwitchHeight = 18;
constexpr int kChipHeight = 28;

/// A role that can be picked or left: a 28-high pill, accent-coloured while chosen.
class ChoiceChip : public QAbstractButton {
public:
    // Checkable, so a click toggles it. RolesSelector reads the choice back through isChecked.
    explicit ChoiceChip(const QString& text, QWidget* parent = nullptr)
        : QAbstractButton(parent)
    {
        setText(text);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setToolTip(text);
        setAccessibleName(text);
    }

    QSize sizeHint() const override
    {
        ensurePolished();
        // Rounded up, so the text never falls a fraction short and gets an ellipsis.
        const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 30;
        return { std::min(width, 260), kChipHeight };
    }
    QSize minimumSizeHint() const override { return { 48, kChipHeight }; }

protected:
    void changeEvent(QEvent* event) override
    {
        QAbstractButton::changeEvent(event);
        // A new font or style changes the text width, so the layout is told to ask for sizeHint
        // again.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            updateGeometry();
    }
    void paintEvent(QPaintEvent*) override
    {
        const StudioPalette& palette = StudioPalette::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool on = isChecked();
        // The pen follows a priority: focus over checked, checked over plain.
        painter.setPen(QPen(hasFocus() ? palette.accent
                : on                   ? palette.accentBorder
                                       : palette.borderStrong,
            1));
        painter.setBrush(on ? palette.accentSoft : underMouse() ? palette.selected : palette.raised);
        // A radius of half the height makes the ends semicircles.
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setPen(on ? palette.accentText : palette.textSoft);
        const QRect textBox = rect().adjusted(13, 0, -13, 0);
        painter.drawText(
            textBox, Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
    }
    // Repaints on entering and leaving because the fill depends on underMouse.
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }
};

QLabel* fieldLabel(const QString& text)
{
    return makeLabel(text, QStringLiteral("strong"));
}

QLabel* noteLabel(const QString& text)
{
    QLabel* label = makeLabel(text, QStringLiteral("muted"));
    label->setWordWrap(true);
    return label;
}

/// The message under a field that was refused; hidden until there is one. Its line is kept
/// while hidden (it is the gap below the field), so the open dialog does not change height.
QLabel* inlineError(const char* name)
{
    // Starts as a single space so the label has one line's height to keep while it is hidden.
    QLabel* label = makeLabel(QStringLiteral(" "), QStringLiteral("error"));
    label->setObjectName(QLatin1String(name));
    label->setContentsMargins(0, 4, 0, 4);
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    label->hide();
    return label;
}

void showInlineError(QLabel* label, const QString& text, QWidget* field)
{
    label->setText(text);
    label->show();
    // Moves focus to the refused field so the user can correct it at once.
    field->setFocus(Qt::OtherFocusReason);
}

QLineEdit* lineField(const QString& text, const QString& hint, const char* name)
{
    auto* field = new QLineEdit(text);
    field->setObjectName(QLatin1String(name));
    field->setPlaceholderText(hint);
    // Puts the cursor at the start, so a long prefilled value shows its beginning.
    field->setCursorPosition(0);
    return field;
}

/// A closing workspace takes its dialogs with it: nothing in them may act on it afterwards.
void closeWithWorkspace(AppDialog* dialog, WorkspaceController& workspace)
{
    // The dialog is the connection's context, so the connection ends if the dialog goes first.
    QObject::connect(&workspace, &QObject::destroyed, dialog, [dialog] { dialog->closeWith(); });
}

bool usable(const QPointer<WorkspaceController>& workspace)
{
    // A closing workspace counts as unusable, just as a destroyed one does.
    return workspace && !workspace->isClosing();
}

QCoro::Task<> saveSignIn(QPointer<WorkspaceController> workspace, bool rewrite)
{
    // The plan is saved first. The auth page is generated only afterwards, only if asked for, and
    // only if the workspace is still usable after the save.
    co_await workspace->updatePageSpec();
    if (rewrite && usable(workspace))
        co_await workspace->generatePage(QStringLiteral("auth"));
}

} // namespace

// --- SwitchButton ---

SwitchButton::SwitchButton(const QString& text, bool checked, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    setChecked(checked);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(text);
}

QSize SwitchButton::sizeHint() const
{
    ensurePolished();
    // The width is the text, 16 pixels for the gap and edge, and the track. The height is a fixed
    // 28.
    return { fontMetrics().horizontalAdvance(text()) + 16 + kSwitchWidth, 28 };
}

void SwitchButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateGeometry();
}

void SwitchButton::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The track sits at the trailing edge: flush right in left-to-right layouts, at x = 1 in
    // right-to-left ones. It is centred vertically.
    const QRectF track(
        rtl ? 1 : width() - kSwitchWidth - 1, (height() - kSwitchHeight) / 2.0, kSwitchWidth, kSwitchHeight);
    // The text box gives up the track width plus 12 pixels on the track's side.
    const QRect textBox
        = rtl ? rect().adjusted(kSwitchWidth + 12, 0, 0, 0) : rect().adjusted(0, 0, -(kSwitchWidth + 12), 0);
    painter.setPen(isEnabled() ? palette.text : palette.faint);
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeading,
        fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));

    const bool on = isChecked();
    painter.setPen(hasFocus() ? QPen(palette.accentBright, 1.5) : Qt::NoPen);
    painter.setBrush(on ? palette.accent : palette.borderStrong);
    painter.drawRoundedRect(track, kSwitchHeight / 2.0, kSwitchHeight / 2.0);
    const qreal knob = kSwitchHeight - 6;
    // The knob is on the right when on != rtl. For example, on in a right-to-left layout puts it
    // on the left.
    const bool knobRight = on != rtl;
    // The knob is 12 pixels across (18 - 6), with 3 pixels of track showing around it.
    const QRectF knobBox(
        knobRight ? track.right() - 3 - knob : track.left() + 3, track.top() + 3, knob, knob);
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? palette.onAccent : palette.surface);
    painter.drawEllipse(knobBox);
}

// --- GrowingTextField ---

// --- PageTypeSelector ---

PageTypeSelector::PageTypeSelector(PagePattern pattern, QWidget* parent)
    : QWidget(parent)
    , m_combo(new QComboBox)
{
    setObjectName(QStringLiteral("pageTypeSelector"));
    m_combo->setObjectName(QStringLiteral("pageType"));
    // Each pattern is stored as its int value in the item data, with its description as the item's
    // tooltip.
    for (PagePattern value : enumValues<PagePattern>()) {
        m_combo->addItem(enumLabel(value), int(value));
        m_combo->setItemData(m_combo->count() - 1, enumDescription(value), Qt::ToolTipRole);
    }
    setPattern(pattern);
    Column {
        fieldLabel(QStringLiteral("Page type")),
        Space { 6 },
        m_combo,
        Space { 4 },
        noteLabel(QStringLiteral("Pages of one type are built the same way.")),
    }
        .attachTo(this);
}

PagePattern PageTypeSelector::pattern() const
{
    const QVariant value = m_combo->currentData();
    // No current item gives invalid data, which reads as custom.
    return value.isValid() ? PagePattern(value.toInt()) : PagePattern::custom;
}

void PageTypeSelector::setPattern(PagePattern pattern)
{
    const int index = m_combo->findData(int(pattern));
    // A pattern missing from the list selects custom.
    m_combo->setCurrentIndex(index >= 0 ? index : m_combo->findData(int(PagePattern::custom)));
}

// --- RolesSelector ---

RolesSelector::RolesSelector(const QStringList& projectRoles, const QStringList& chosen, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("rolesSelector"));
    // Project roles come first, then any chosen roles the project lacks, with blanks and
    // duplicates dropped. For example, project [admin, staff] and chosen [staff, guest] give
    // admin, staff, guest. Keeping guest lets the user uncheck it.
    for (const QString& role : projectRoles + chosen) {
        if (!role.trimmed().isEmpty() && !m_order.contains(role))
            m_order.append(role);
    }
    auto* chips = new QWidget;
    auto* flow = new FlowLayout(6, 6, chips);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& role : std::as_const(m_order)) {
        auto* chip = new ChoiceChip(role);
        chip->setObjectName(QStringLiteral("roleChip"));
        chip->setChecked(chosen.contains(role));
        flow->addWidget(chip);
        m_chips.insert(role, chip);
    }
    Column {
        fieldLabel(QStringLiteral("Who can open it")),
        Space { 4 },
        noteLabel(
            QStringLiteral("None selected: every signed-in user. The API and the menu both enforce it.")),
        Space { 8 },
        chips,
    }
        .attachTo(this);
}

bool RolesSelector::shownFor(const QStringList& projectRoles, const QStringList& pageRoles)
{
    // The picker is left out only when neither the project nor the page has any role.
    return !projectRoles.isEmpty() || !pageRoles.isEmpty();
}

QStringList RolesSelector::chosenRoles() const
{
    QStringList chosen;
    // Roles are returned in m_order, not in click order. Every entry of m_order has a chip, so the
    // lookup always finds one.
    for (const QString& role : m_order) {
        if (m_chips.value(role)->isChecked())
            chosen.append(role);
    }
    return chosen;
}

// --- The dialogs ---

AppDialog* showAddPageDialog(WorkspaceController& workspace, QWidget* parent)
{
    const QStringList projectRoles = workspace.project().roles;
    auto* content = new QWidget;
    QLineEdit* title = lineField(QString(), QString(), "pageTitle");
    auto* purpose = new GrowingTextField(4, 8,
        QStringLiteral(
            "e.g. A calendar of this week's bookings, colour-coded by room, with a button to add one."));
    purpose->setObjectName(QStringLiteral("pagePurpose"));
    QLabel* titleError = inlineError("pageTitleError");
    QLabel* purposeError = inlineError("pagePurposeError");
    auto* type = new PageTypeSelector;
    RolesSelector* roles
        = RolesSelector::shownFor(projectRoles, {}) ? new RolesSelector(projectRoles, {}) : nullptr;
    auto* menu = new SwitchButton(QStringLiteral("Show in the navigation menu"), true);
    menu->setObjectName(QStringLiteral("showInMenu"));

    QList<LayoutItem> items { fieldLabel(QStringLiteral("Title")), Space { 6 }, title, titleError,
        Space { 4 }, fieldLabel(QStringLiteral("What should the page do?")), Space { 6 }, purpose,
        purposeError, Space { 4 }, type };
    if (roles)
        items << Space { 14 } << roles;
    items << Space { 14 } << menu;
    Column(items).attachTo(content);

    QPushButton* cancel = AppDialog::actionButton(QStringLiteral("Cancel"), QVariant());
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    QPushButton* write = makeButton(QStringLiteral("Write page"), QStringLiteral("filled"));
    write->setObjectName(QStringLiteral("dialogConfirm"));
    AppDialogOptions options;
    options.actions = { cancel, write };
    auto* dialog = new AppDialog(parent, content, QStringLiteral("Add a page"), options);
    dialog->setObjectName(QStringLiteral("addPageDialog"));
    closeWithWorkspace(dialog, workspace);

    QPointer<WorkspaceController> guard(&workspace);
    // Errors are hidden first. The title is checked before the purpose, so only the first problem
    // shows and gets focus.
    QObject::connect(write, &QPushButton::clicked, dialog, [=] {
        const QString pageTitle = title->text().trimmed();
        const QString description = purpose->toPlainText().trimmed();
        titleError->hide();
        purposeError->hide();
        if (pageTitle.isEmpty()) {
            showInlineError(titleError, QStringLiteral("Give the page a title."), title);
            return;
        }
        if (description.isEmpty()) {
            showInlineError(purposeError, QStringLiteral("Say what the page should do."), purpose);
            return;
        }
        const QStringList chosen = roles ? roles->chosenRoles() : QStringList();
        const PagePattern pattern = type->pattern();
        const bool inMenu = menu->isChecked();
        // The form is read before closing, and the page is added only if the workspace is still
        // usable afterwards.
        dialog->closeWith(true);
        if (usable(guard))
            detach(guard->addPage(description, pattern, chosen, inMenu, pageTitle));
    });
    // Pressing Enter in the title works like clicking Write page.
    QObject::connect(title, &QLineEdit::returnPressed, write, &QPushButton::click);
    dialog->open();
    title->setFocus(Qt::PopupFocusReason);
    return dialog;
}

AppDialog* showPageDetailsDialog(WorkspaceController& workspace, const QString& pageId, QWidget* parent)
{
    const PageSpec* page = workspace.project().pageById(pageId);
    if (!page)
        return nullptr;
    // The sign-in page opens its own dialog instead.
    if (page->isSignIn())
        return showSignInDetailsDialog(workspace, parent);

    const QStringList projectRoles = workspace.project().roles;
    auto* content = new QWidget;
    QLineEdit* title = lineField(page->title, QString(), "pageTitle");
    QLineEdit* route = lineField(page->route, QStringLiteral("/orders/:id"), "pageRoute");
    auto* purpose = new GrowingTextField(3, 6);
    purpose->setObjectName(QStringLiteral("pagePurpose"));
    purpose->setPlainText(page->purpose);
    auto* type = new PageTypeSelector(page->pattern);
    RolesSelector* roles = RolesSelector::shownFor(projectRoles, page->roles)
        ? new RolesSelector(projectRoles, page->roles)
        : nullptr;
    auto* menu = new SwitchButton(QStringLiteral("Show in the navigation menu"), page->showInMenu);
    menu->setObjectName(QStringLiteral("showInMenu"));
    auto* signIn = new SwitchButton(QStringLiteral("Requires sign-in"), page->requiresAuth);
    signIn->setObjectName(QStringLiteral("requiresSignIn"));

    QList<LayoutItem> items { fieldLabel(QStringLiteral("Title")), Space { 6 }, title, Space { 14 },
        fieldLabel(QStringLiteral("Route")), Space { 6 }, route, Space { 14 },
        fieldLabel(QStringLiteral("Purpose (what the AI builds from)")), Space { 6 }, purpose, Space { 14 },
        type };
    if (roles)
        items << Space { 14 } << roles;
    items << Space { 14 } << menu << Space { 4 } << signIn;
    Column(items).attachTo(content);

    QPushButton* cancel = AppDialog::actionButton(QStringLiteral("Cancel"), QVariant());
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    QPushButton* save = makeButton(QStringLiteral("Save"), QStringLiteral("filled"));
    save->setObjectName(QStringLiteral("dialogConfirm"));
    AppDialogOptions options;
    options.actions = { cancel, save };
    auto* dialog = new AppDialog(parent, content, QStringLiteral("Page details"), options);
    dialog->setObjectName(QStringLiteral("pageDetailsDialog"));
    closeWithWorkspace(dialog, workspace);

    QPointer<WorkspaceController> guard(&workspace);
    QObject::connect(save, &QPushButton::clicked, dialog, [=] {
        if (!usable(guard)) {
            dialog->closeWith();
            return;
        }
        VelmoraProject& project = guard->project();
        // Looked up again: the page may have left the plan while the dialog was open.
        PageSpec* target = project.pageById(pageId);
        if (!target) {
            dialog->closeWith();
            return;
        }
        // The route is normalised: "orders/:id" becomes "/orders/:id", and an empty field becomes
        // "/".
        QString newRoute = route->text().trimmed();
        if (!newRoute.startsWith(QLatin1Char('/')))
            newRoute.prepend(QLatin1Char('/'));
        // A route already used by another code page blocks the save with a toast. The dialog stays
        // open with focus on the route.
        for (const PageSpec* other : project.codePages()) {
            if (other->id != pageId && other->route == newRoute) {
                Toasts::error(QStringLiteral("Another page already uses ") + newRoute);
                route->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
        const QString newTitle = title->text().trimmed();
        // An empty title keeps the old one.
        if (!newTitle.isEmpty())
            target->title = newTitle;
        target->route = newRoute;
        target->purpose = purpose->toPlainText().trimmed();
        target->showInMenu = menu->isChecked();
        target->pattern = type->pattern();
        target->roles = roles ? roles->chosenRoles() : QStringList();
        // Roles imply sign-in: choosing any role sets requiresAuth even when the switch is off.
        target->requiresAuth = signIn->isChecked() || !target->roles.isEmpty();
        dialog->closeWith(true);
        // The page is changed in place above and then persisted. The second argument to detach is
        // the message for a failed save.
        detach(guard->updatePageSpec(), QStringLiteral("The page was not saved"));
    });
    dialog->open();
    title->setFocus(Qt::PopupFocusReason);
    return dialog;
}

AppDialog* showSignInDetailsDialog(WorkspaceController& workspace, QWidget* parent)
{
    const std::optional<PageSpec>& page = workspace.project().signIn;
    // Without a sign-in page there is no dialog, and the function returns null.
    if (!page)
        return nullptr;
    auto* content = new QWidget;
    QLabel* intro = makeLabel(
        QStringLiteral("Describe the flow and the look: whether people can create their own account, what "
                       "registration asks for, the role a new account gets, and how the screens should look. "
                       "The AI builds the screens and their API from this."),
        QStringLiteral("soft"));
    intro->setWordWrap(true);
    auto* how = new GrowingTextField(5, 10,
        QStringLiteral("e.g. Customers sign up with name, email and phone. A split screen with the logo on a "
                       "brand-colour panel."));
    how->setObjectName(QStringLiteral("signInPurpose"));
    how->setPlainText(page->purpose);
    QLabel* error = inlineError("signInPurposeError");
    Column { intro, Space { 14 }, fieldLabel(QStringLiteral("How authentication works")), Space { 6 }, how,
        error }
        .attachTo(content);

    QPushButton* cancel = AppDialog::actionButton(QStringLiteral("Cancel"), QVariant());
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    QPushButton* save = makeButton(QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("dialogSave"));
    QPushButton* rewrite = makeButton(QStringLiteral("Save and rewrite"), QStringLiteral("filled"));
    rewrite->setObjectName(QStringLiteral("dialogSaveAndRewrite"));
    AppDialogOptions options;
    options.actions = { cancel, save, rewrite };
    auto* dialog = new AppDialog(parent, content, QStringLiteral("Authentication"), options);
    dialog->setObjectName(QStringLiteral("signInDetailsDialog"));
    closeWithWorkspace(dialog, workspace);

    QPointer<WorkspaceController> guard(&workspace);
    const auto saveWith = [=](bool andRewrite) {
        const QString text = how->toPlainText().trimmed();
        if (text.isEmpty()) {
            showInlineError(error, QStringLiteral("Describe how people sign in first."), how);
            return;
        }
        // Closes before the usability check, so with a closing workspace the dialog just closes.
        dialog->closeWith(true);
        if (!usable(guard) || !guard->project().signIn)
            return;
        // The purpose is written into the project before saveSignIn persists it.
        guard->project().signIn->purpose = text;
        detach(saveSignIn(guard, andRewrite), QStringLiteral("Authentication was not saved"));
    };
    QObject::connect(save, &QPushButton::clicked, dialog, [saveWith] { saveWith(false); });
    QObject::connect(rewrite, &QPushButton::clicked, dialog, [saveWith] { saveWith(true); });
    dialog->open();
    how->setFocus(Qt::PopupFocusReason);
    return dialog;
}

ConfirmText deletePageConfirmation(const QString& pageTitle)
{
    return { QStringLiteral("Delete ") + pageTitle + QLatin1Char('?'),
        QStringLiteral("Its API route file and Flutter feature folder are deleted."),
        QStringLiteral("Delete") };
}

ConfirmText resetSignInConfirmation()
{
    return { QStringLiteral("Reset authentication?"),
        QStringLiteral(
            "The authentication screens and their API (app/lib/features/auth/ and api/src/routes/auth.js) "
            "are replaced by the default ones: sign-in and registration, following the authentication "
            "options."),
        QStringLiteral("Reset") };
}

namespace {

/// Opens the destructive confirmation; `run` follows when it is confirmed, while the workspace
/// is still there.
AppDialog* openDestructiveConfirmation(WorkspaceController& workspace, const ConfirmText& text,
    const QString& objectName, QWidget* parent, std::function<void(WorkspaceController&)> run)
{
    ConfirmOptions options;
    options.destructive = true;
    AppDialog* dialog = openConfirmDialog(parent, text.confirmLabel, text.message, text.title, options);
    dialog->setObjectName(objectName);
    QPointer<WorkspaceController> guard(&workspace);
    // finished is connected with the workspace as context, so the connection ends with the
    // workspace. Only a valid result that converts to true runs the action.
    QObject::connect(dialog, &AppDialog::finished, &workspace, [guard, run](const QVariant& value) {
        if (guard && value.isValid() && value.toBool())
            run(*guard);
    });
    return dialog;
}

} // namespace

AppDialog* confirmDeletePage(WorkspaceController& workspace, const QString& pageId, QWidget* parent)
{
    const PageSpec* page = workspace.project().pageById(pageId);
    // The sign-in page cannot be deleted here, so the function returns null and opens no dialog.
    if (!page || page->isSignIn())
        return nullptr;
    return openDestructiveConfirmation(workspace, deletePageConfirmation(page->title),
        QStringLiteral("deletePageDialog"), parent,
        [pageId](WorkspaceController& owner) { detach(owner.deletePage(pageId)); });
}

AppDialog* confirmResetSignIn(WorkspaceController& workspace, QWidget* parent)
{
    return openDestructiveConfirmation(workspace, resetSignInConfirmation(),
        QStringLiteral("resetSignInDialog"), parent,
        [](WorkspaceController& owner) { detach(owner.resetSignIn()); });
}

} // namespace Velmora
