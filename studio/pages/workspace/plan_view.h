#pragma once

#include "core/observable.h"
#include "pages/workspace/workspace_hooks.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class QGridLayout;
class QLabel;
class QPushButton;
class QStackedLayout;

namespace Velmora {

class AppChangePrompt;
class BuildProgress;
class PlanAuthCard;
class PlanPageCard;
class StudioCard;
class WorkspaceController;

/// The Plan stage: the heading with the plan's size, the plan's buttons, and the base-app card
/// (no base app yet), the empty-plan card (nothing planned) or the grid of page cards with the
/// authentication card last. While a tracked run exists it shows the run's progress instead.
///
/// Cards are kept by page id and brought up to date in place when the workspace's revision or
/// busy label changes (coalesced), so a page that changes status keeps its card.
class PlanView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardGap = 14;
    static constexpr int kCardStep = 314;

    /// Asks the user to confirm: title, message, confirm label, destructive. True to go on.
    using Confirm = std::function<QCoro::Task<bool>(
        QString title, QString message, QString confirmLabel, bool destructive)>;

    /// New cards made per turn of the event loop.
    static constexpr int kCardsPerTurn = 12;

    explicit PlanView(
        WorkspaceController& workspace, SharedWorkspaceHooks hooks = {}, QWidget* parent = nullptr);

    /// The grid's columns for a width: floor((width + 14) / 314), held between 1 and 4.
    static int columnsFor(int width);

    /// Replaces the confirmation dialog (tests answer it themselves).
    void setConfirm(Confirm confirm) { m_confirm = std::move(confirm); }
    /// What the buttons and the cards' menus open; each is disabled while its hook is empty.
    void setHooks(SharedWorkspaceHooks hooks);

    PlanPageCard* cardFor(const QString& pageId) const { return m_cards.value(pageId); }
    QList<PlanPageCard*> cards() const;
    PlanAuthCard* authCard() const { return m_authCard; }
    AppChangePrompt* appChangePrompt() const { return m_appChange; }
    int columns() const { return m_columns; }
    BuildProgress* progress() const { return m_progress; }
    bool showsProgress() const;

    /// Plans the pages, asking first when there are pages already.
    QCoro::Task<> plan();
    /// Deletes the page after its confirmation.
    QCoro::Task<> deletePage(QString pageId);
    /// Puts the default sign-in screens back after the confirmation.
    QCoro::Task<> resetSignIn();

Q_SIGNALS:
    /// "Add page" was pressed.
    void addPageRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void syncCards(bool busy);
    void layoutGrid();
    QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel, bool destructive);

    QPointer<WorkspaceController> m_workspace;
    Confirm m_confirm;
    SharedWorkspaceHooks m_hooks = std::make_shared<const WorkspaceHooks>();
    CoalescedCall m_refresh { this, [this] { refresh(); } };

    QStackedLayout* m_stack;
    QWidget* m_page;
    BuildProgress* m_progress;
    QLabel* m_subtitle;
    QPushButton* m_appSettings;
    QPushButton* m_appTheme;
    QPushButton* m_appLayout;
    QPushButton* m_addPage;
    QPushButton* m_planButton;
    QPushButton* m_writeAll;
    // The base-app card.
    StudioCard* m_baseCard;
    QWidget* m_baseBusy;
    QLabel* m_baseBusyLabel;
    QWidget* m_baseIdle;
    QLabel* m_baseText;
    QPushButton* m_goToData;
    QPushButton* m_buildApp;
    // The empty-plan card.
    StudioCard* m_emptyCard;
    QPushButton* m_emptyPlan;
    AppChangePrompt* m_appChange;
    // The grid.
    QWidget* m_grid;
    QGridLayout* m_gridLayout;
    QHash<QString, PlanPageCard*> m_cards;
    QStringList m_order;
    PlanAuthCard* m_authCard = nullptr;
    int m_columns = 0;
};

} // namespace Velmora
