/*
 * Builds the dialog for choosing a list page's paging and features. The form keeps a ListChoice in
 * step with its paging tabs and switches and signals each change. The dialog function wraps the
 * form in an AppDialog and re-checks the confirm button on every form change and busy change. It
 * closes itself when the page leaves the project or the workspace is destroyed. On confirm it
 * passes the latest choice to the workspace controller.
 */
#include "pages/workspace/list_features_dialog.h"

#include "controllers/workspace_controller.h"
#include "core/detach.h"
#include "widgets/app_dialog.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/segmented_tabs.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace Velmora {

using namespace Layouting;

namespace {

constexpr int kDialogWidth = 600;

// Labels follow enumValues order, so a tab index is the same position in enumValues<ListPaging>()
// that setPaging and the tapped handler use.
QStringList pagingLabels()
{
    QStringList labels;
    for (ListPaging paging : enumValues<ListPaging>())
        labels << enumLabel(paging);
    return labels;
}

} // namespace

// --- FeatureSwitch ---

FeatureSwitch::FeatureSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize FeatureSwitch::sizeHint() const
{
    return { 36, 20 };
}

void FeatureSwitch::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the 36×20 size hint the track is 34×18 and the knob is 12 px, sitting at x 4 when off
    // and at 35 − 3 − 12 = 20 when on.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? palette.accent : palette.raised;
    QColor border = isChecked() ? palette.accent : palette.borderStrong;
    // The hover border shows only on an enabled switch.
    if (m_hovered && isEnabled())
        border = palette.accent;
    if (!isEnabled()) {
        fill = withAlpha(fill, 0.5);
        border = withAlpha(border, 0.5);
    }
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 6;
    const qreal x = isChecked() ? track.right() - 3 - knob : track.left() + 3;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? palette.onAccent : palette.muted);
    painter.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
    // The focus ring sits half a pixel inside the widget so the 1 px line falls on pixel centres.
    if (hasFocus()) {
        painter.setPen(QPen(withAlpha(palette.accent, 0.6), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 1, radius + 1);
    }
}

void FeatureSwitch::enterEvent(QEnterEvent* event)
{
    // Only repaints; the press and toggle handling stays with QAbstractButton.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FeatureSwitch::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// --- ListFeaturesForm ---

ListFeaturesForm::ListFeaturesForm(const QString& intro, const ListChoice& start, QWidget* parent)
    : QWidget(parent)
    , m_choice(start)
    , m_paging(new SegmentedTabs(pagingLabels(), int(enumValues<ListPaging>().indexOf(start.paging))))
    , m_pagingDescription(makeWrappedLabel({}, QStringLiteral("muted")))
{
    setObjectName(QStringLiteral("listFeaturesForm"));
    m_paging->setObjectName(QStringLiteral("listPaging"));
    m_pagingDescription->setObjectName(QStringLiteral("listPagingDescription"));
    auto* introLabel = makeWrappedLabel(intro, QStringLiteral("soft"));
    introLabel->setObjectName(QStringLiteral("listFeaturesIntro"));

    QList<LayoutItem> features;
    for (ListFeature feature : enumValues<ListFeature>()) {
        auto* toggle = new FeatureSwitch;
        toggle->setObjectName(QStringLiteral("listFeature_") + enumName(feature));
        // setChecked runs before the toggled connection below, so setting the starting state emits
        // no choiceChanged.
        toggle->setChecked(start.features.contains(feature));
        toggle->setAccessibleName(enumLabel(feature));
        m_switches.insert(feature, toggle);
        auto* text = Column { makeLabel(enumLabel(feature), QStringLiteral("strong")),
            makeWrappedLabel(enumDescription(feature), QStringLiteral("muted")) }
                         .spacing(2)
                         .emerge();
        features << Row { stretched(text), aligned(toggle, Qt::AlignVCenter) }.spacing(16);
        // Keeps m_choice.features in step with the switch, then reports the change.
        connect(toggle, &FeatureSwitch::toggled, this, [this, feature](bool on) {
            if (on)
                m_choice.features.insert(feature);
            else
                m_choice.features.remove(feature);
            Q_EMIT choiceChanged();
        });
    }

    Column {
        introLabel,
        Space { 18 },
        new SectionLabel(QStringLiteral("Paging")),
        Space { 8 },
        Row { m_paging, Stretch {} },
        Space { 6 },
        m_pagingDescription,
        Space { 20 },
        new SectionLabel(QStringLiteral("Features")),
        Space { 10 },
        Column(features).spacing(14),
    }
        .attachTo(this);

    // Runs before the tapped connection, so filling the starting tab and description emits
    // nothing.
    setPaging(start.paging);
    connect(m_paging, &SegmentedTabs::tapped, this, [this](int index) {
        const QList<ListPaging> pagings = enumValues<ListPaging>();
        // Ignores indices outside the pagings and taps on the paging already chosen, so
        // choiceChanged fires only on a real change.
        if (index < 0 || index >= pagings.size() || pagings[index] == m_choice.paging)
            return;
        setPaging(pagings[index]);
        Q_EMIT choiceChanged();
    });
}

void ListFeaturesForm::setPaging(ListPaging paging)
{
    m_choice.paging = paging;
    m_paging->setSelected(int(enumValues<ListPaging>().indexOf(paging)));
    m_pagingDescription->setText(enumDescription(paging));
}

// --- The dialog ---

ListChoice listChoiceOf(const PageSpec& page)
{
    return { page.paging, page.listFeatures };
}

AppDialog* showListFeaturesDialog(WorkspaceController& workspace, const QString& pageId, QWidget* parent)
{
    const PageSpec* page = workspace.project().pageById(pageId);
    if (!page)
        return nullptr;
    // Picks the intro text and the confirm label; the status is read again when the dialog is
    // confirmed.
    const bool written = page->status == PageStatus::generated;
    auto* form = new ListFeaturesForm(written
            ? QStringLiteral(
                "The AI changes the page's code to match, and the change comes back as a diff to "
                "review. The page keeps these features once you apply it.")
            : QStringLiteral("Saved with the page's plan and built when the page is written."),
        listChoiceOf(*page));

    // Cancel carries an invalid QVariant and confirm carries true; the finished handler acts only
    // on a valid true value.
    QPushButton* cancel = AppDialog::actionButton(QStringLiteral("Cancel"), QVariant());
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    QPushButton* confirm
        = AppDialog::actionButton(written ? QStringLiteral("Apply to the code") : QStringLiteral("Save"),
            true, QStringLiteral("filled"));
    confirm->setObjectName(QStringLiteral("dialogConfirm"));
    confirm->setDefault(true);
    AppDialogOptions options;
    options.width = kDialogWidth;
    options.actions = { cancel, confirm };
    auto* dialog = new AppDialog(parent, form, QStringLiteral("List features · ") + page->title, options);
    dialog->setObjectName(QStringLiteral("listFeaturesDialog"));

    // Becomes null once the workspace is destroyed; each lambda checks it before touching the
    // controller.
    QPointer<WorkspaceController> alive(&workspace);
    // The choice is read when the dialog closes; the form is gone by the time the flow runs.
    auto chosen = std::make_shared<ListChoice>(form->choice());
    // Copies the form's choice into `chosen` on every call. Confirm is enabled only while the page
    // still exists, the workspace is not busy, and the choice differs from the page's. Example: on
    // opening, the form's choice equals listChoiceOf(page), so confirm stays disabled until a
    // switch or tab changes.
    const auto refresh = [alive, form, confirm, pageId, chosen] {
        *chosen = form->choice();
        const PageSpec* now = alive ? alive->project().pageById(pageId) : nullptr;
        confirm->setEnabled(now && !alive->isBusy() && form->choice() != listChoiceOf(*now));
    };
    // Both connections use `confirm` as the receiver, so they are dropped once the button is
    // destroyed.
    QObject::connect(form, &ListFeaturesForm::choiceChanged, confirm, refresh);
    QObject::connect(&workspace, &WorkspaceController::busyChanged, confirm, refresh);
    QObject::connect(&workspace, &WorkspaceController::revisionChanged, dialog, [dialog, alive, pageId] {
        // A page that left the plan has nothing left to change.
        if (alive && !alive->project().pageById(pageId))
            dialog->closeWith();
    });
    // Sets confirm's starting state before the dialog opens.
    refresh();

    // Closes the dialog when the workspace goes away.
    QObject::connect(&workspace, &QObject::destroyed, dialog, [dialog] { dialog->closeWith(); });
    QObject::connect(
        dialog, &AppDialog::finished, &workspace, [alive, pageId, chosen](const QVariant& value) {
            if (!alive || !value.isValid() || !value.toBool())
                return;
            // The page is looked up again, since it may have left the project while the dialog was
            // open.
            const PageSpec* page = alive->project().pageById(pageId);
            if (!page)
                return;
            // Selection follows the page's status at confirm time, not the status it had when the
            // dialog opened.
            if (page->status == PageStatus::generated)
                alive->selectPage(pageId);
            // Reads the shared copy, because the form no longer exists when this runs.
            detach(alive->changeListFeatures(pageId, *chosen));
        });
    dialog->open();
    return dialog;
}

} // namespace Velmora
