#pragma once

#include "core/observable.h"
#include "models/project.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace Velmora {

class AppDialog;
class ClickableTag;
class ProjectCard;
class ProjectComposer;
class ProjectGrid;
class ProjectsController;
class ProjectsScreenController;
class SegmentedTabs;
class ThemeController;

/// The projects screen ("/projects"), where every session of work starts.
///
/// The top bar holds the logo, the tool tag (once the tool check has run), the appearance menu
/// and the account button. Below, in a centred scrolling column at most 1040 wide: the heading
/// and the lead text of the selected mode, the mode tabs, the composer, the error line, the
/// starters (when describing) and the recent projects as cards.
///
/// The screen's state and flows live in its ProjectsScreenController; the screen shows them and
/// opens the database dialog and the delete confirmation. It checks the tools once when created.
class ProjectsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxColumnWidth = 1040;
    /// Cards made per turn of the event loop, so a long list never freezes the window.
    static constexpr int kCardsPerTurn = 24;

    ProjectsPage(ProjectsController& projects, ThemeController* theme, QWidget* parent = nullptr);
    ~ProjectsPage() override;

    ProjectsScreenController& screen() const { return *m_screen; }

    ClickableTag* toolTag() const { return m_toolTag; }
    SegmentedTabs* modeTabs() const { return m_tabs; }
    ProjectComposer* composer() const { return m_composer; }
    QLabel* errorLabel() const { return m_error; }
    QWidget* starters() const { return m_starters; }
    ProjectGrid* grid() const { return m_grid; }
    QLabel* emptyLabel() const { return m_empty; }
    /// true once every card of the current list is made.
    bool cardsComplete() const { return m_cardsComplete; }

    /// The connection dialog on a copy of the screen's settings: "Development database" when
    /// describing, "Your database" (picking an existing database) otherwise. "Save" hands the
    /// copy back to the screen.
    AppDialog* openDatabaseDialog();
    /// Asks before deleting the project's folder; deletes it when confirmed.
    AppDialog* confirmDelete(const VelmoraProject& project);

    static QString leadText(bool fromDatabase);

private:
    void scheduleRefresh();
    void refresh();
    void refreshToolTag();
    void rebuildCards();
    void buildCards(quint64 generation, qsizetype from);
    void refreshOpening();
    void addCard(const VelmoraProject& project);
    void openDesignDialog();

    ProjectsController& m_projects;
    ProjectsScreenController* m_screen;
    ClickableTag* m_toolTag;
    QLabel* m_lead;
    SegmentedTabs* m_tabs;
    ProjectComposer* m_composer;
    QLabel* m_error;
    QWidget* m_starters;
    QWidget* m_recentLabel;
    ProjectGrid* m_grid;
    QLabel* m_empty;
    QPointer<AppDialog> m_databaseDialog;
    quint64 m_cardGeneration = 0;
    bool m_cardsComplete = true;
    CoalescedCall m_refresh { this, [this] { refresh(); } };
};

} // namespace Velmora
