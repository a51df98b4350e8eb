/*
 * Builds the projects screen once in the constructor and then keeps it in step with two
 * controllers: the shared ProjectsController, which holds the project list and its loading flag,
 * and a ProjectsScreenController the page owns, which holds the mode, error, tool check, opening
 * project and database settings. Signals from both controllers either defer a full refresh of
 * labels and visibility through m_refresh or call a narrower updater for the tool tag, the opening
 * marks or the cards. Cards are made in batches across event-loop turns, and a generation counter
 * drops batches that belong to an older list. The database dialog edits a copy of the settings and
 * hands it back only on Save.
 */
#include "pages/projects_page.h"

#include "controllers/projects_controller.h"
#include "controllers/projects_screen_controller.h"
#include "controllers/session_controller.h"
#include "core/detach.h"
#include "core/registry.h"
#include "core/toasts.h"
#include "pages/controller_widgets.h"
#include "pages/projects/project_card.h"
#include "pages/projects/project_composer.h"
#include "pages/projects/project_widgets.h"
#include "services/host_os.h"
#include "widgets/account_button.h"
#include "widgets/app_dialog.h"
#include "widgets/db_settings_form.h"
#include "widgets/layouting.h"
#include "widgets/studio/appearance_button.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/indicators.h"
#include "widgets/studio/segmented_tabs.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace Velmora {

using namespace Layouting;

namespace {

/// The database dialog's content: the connection form on a copy of the screen's settings, which
/// lives exactly as long as the form that edits it.
class DatabaseDialogContent : public QWidget {
public:
    // m_settings is initialised from the caller's settings before the body runs, so the form below
    // is built on this object's own copy. Edits stay here until the page reads settings() back.
    DatabaseDialogContent(const DbSettings& settings, bool pickExisting)
        : m_settings(settings)
    {
        DbSettingsForm::Options options;
        options.pickExisting = pickExisting;
        m_form = new DbSettingsForm(m_settings, options, this);
        Column { m_form }.attachTo(this);
    }
    // Members are destroyed before the QWidget base deletes its children. Without this explicit
    // delete, the form would still exist after m_settings is gone.
    ~DatabaseDialogContent() override
    {
        delete m_form; // before the settings it edits
    }

    // Read by the page's finished handler, only when Save was pressed.
    const DbSettings& settings() const { return m_settings; }

private:
    DbSettings m_settings;
    DbSettingsForm* m_form;
};

// The project is taken by value so it lives in the coroutine frame across the await. A
// std::exception from the delete becomes an error toast instead of leaving the detached task.
QCoro::Task<> deleteAndReport(ProjectsController& projects, VelmoraProject project)
{
    try {
        co_await projects.deleteProject(std::move(project));
    } catch (const std::exception& error) {
        Toasts::error(QStringLiteral("Could not delete the project"), QString::fromUtf8(error.what()));
    }
}

} // namespace

// Chooses the text under the heading for the current mode. refresh() calls it on every refresh, so
// the text follows the tabs.
QString ProjectsPage::leadText(bool fromDatabase)
{
    return fromDatabase
        ? QStringLiteral(
            "Point Velmora at a database you already have. It reads the tables, plans the pages, "
            "then writes a Flutter app and an Express API on top of it, as plain code.")
        : QStringLiteral("Describe the app. Velmora designs the database first, then plans the pages, then "
                         "writes a Flutter app and an Express API you own as plain code.");
}

// m_composer is built from *m_screen. This works because the header declares m_screen, and so
// initialises it, before m_composer.
ProjectsPage::ProjectsPage(ProjectsController& projects, ThemeController* theme, QWidget* parent)
    : QWidget(parent)
    , m_projects(projects)
    , m_screen(new ProjectsScreenController(projects, this))
    , m_toolTag(new ClickableTag(QString()))
    , m_lead(makeLabel(QString(), QStringLiteral("soft")))
    , m_tabs(new SegmentedTabs(
          { QStringLiteral("Describe a new app"), QStringLiteral("Start from my database") }))
    , m_composer(new ProjectComposer(*m_screen))
    , m_error(makeLabel(QString(), QStringLiteral("error")))
    , m_starters(new QWidget)
    , m_recentLabel(new SectionLabel(QStringLiteral("Recent projects")))
    , m_grid(new ProjectGrid)
    , m_empty(makeLabel(QStringLiteral("Your projects will show here."), QStringLiteral("muted")))
{
    // With WA_StyledBackground, this plain QWidget paints the stylesheet background selected by
    // its "screen" role.
    setProperty("role", QStringLiteral("screen"));
    setAttribute(Qt::WA_StyledBackground);

    // The top bar.
    auto* bar = new PanelBar;
    bar->setObjectName(QStringLiteral("projectsTopBar"));
    m_toolTag->setObjectName(QStringLiteral("toolTag"));
    // Stays hidden until refreshToolTag sees that the tool check has run.
    m_toolTag->hide();
    bar->row()->addWidget(new AppLogo(26));
    bar->row()->addWidget(makeLabel(QStringLiteral("Velmora"), QStringLiteral("heading")));
    bar->row()->addStretch(1);
    bar->row()->addWidget(m_toolTag);
    // theme may be null, and then the bar has no appearance button.
    if (theme)
        bar->row()->addWidget(makeAppearanceButton(*theme));
    bar->row()->addWidget(makeAccountButton(Registry::find<SessionController>()));

    // The starters.
    QList<LayoutItem> chips { makeLabel(QStringLiteral("Or start from"), QStringLiteral("muted")) };
    // Each chip's lambda captures its starter by value, so it keeps the starter after the loop.
    // The "starter:" prefix plus the label makes the chips findable by name.
    for (const ProjectStarter& starter : projectStarters()) {
        auto* chip = new ClickableTag(starter.label);
        chip->setObjectName(QStringLiteral("starter:") + starter.label);
        chip->setToolTip(starter.description);
        connect(chip, &ClickableTag::clicked, this, [this, starter] { m_screen->applyStarter(starter); });
        chips.append(chip);
    }
    // The trailing stretch keeps the chips packed to the left.
    chips.append(Stretch {});
    Row(chips).spacing(8).attachTo(m_starters);
    m_starters->setObjectName(QStringLiteral("starters"));

    // The column.
    auto* heading = makeLabel(QStringLiteral("What are you building?"), QStringLiteral("title"));
    m_lead->setWordWrap(true);
    m_lead->setObjectName(QStringLiteral("leadText"));
    m_tabs->setObjectName(QStringLiteral("modeTabs"));
    m_error->setObjectName(QStringLiteral("startError"));
    m_error->setWordWrap(true);
    // The error text can be selected so it can be copied.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_grid->setObjectName(QStringLiteral("projectGrid"));
    m_empty->setObjectName(QStringLiteral("emptyProjects"));
    m_recentLabel->setObjectName(QStringLiteral("recentLabel"));

    auto* column = Column {
        heading,
        Space { 8 },
        m_lead,
        Space { 20 },
        aligned(m_tabs, Qt::AlignLeft),
        Space { 14 },
        m_composer,
        Space { 10 },
        m_error,
        Space { 6 },
        m_starters,
        Space { 36 },
        m_recentLabel,
        Space { 12 },
        m_grid,
        m_empty,
        Stretch {},
    }
                       .margins(32, 40, 32, 40)
                       .emerge();
    // On wide windows the column stops at kMaxColumnWidth, and the stretches on either side centre
    // it.
    column->setMaximumWidth(kMaxColumnWidth);
    auto* centred = Row { Stretch {}, stretched(column, 100), Stretch {} }.emerge();
    auto* scroll = makeVerticalScroll(centred);

    // The top bar stays fixed while the scroll area takes the rest of the height.
    Column { bar, stretched(scroll) }.attachTo(this);

    // The wiring.
    connect(m_toolTag, &ClickableTag::clicked, this, [this] { detach(m_screen->checkTools()); });
    // Tab 1 is "Start from my database", so it selects the from-database mode. refresh() then sets
    // the tab's selection back from the screen's state.
    connect(m_tabs, &SegmentedTabs::tapped, this, [this](int index) { m_screen->selectMode(index == 1); });
    connect(m_composer, &ProjectComposer::startRequested, this, [this] { m_screen->start(); });
    // The composer's option and the screen's own request open the same dialog. A second request
    // returns the one already open.
    connect(m_composer, &ProjectComposer::databaseOptionClicked, this, &ProjectsPage::openDatabaseDialog);
    connect(m_composer, &ProjectComposer::designOptionClicked, this, &ProjectsPage::openDesignDialog);
    connect(m_screen, &ProjectsScreenController::databaseDialogRequested, this,
        &ProjectsPage::openDatabaseDialog);
    // These changes are deferred through m_refresh instead of calling refresh() directly.
    for (auto signal :
        { &ProjectsScreenController::fromDatabaseChanged, &ProjectsScreenController::errorChanged })
        connect(m_screen, signal, this, &ProjectsPage::scheduleRefresh);
    connect(m_screen, &ProjectsScreenController::missingToolsChanged, this, &ProjectsPage::refreshToolTag);
    connect(m_screen, &ProjectsScreenController::toolsCheckedChanged, this, &ProjectsPage::refreshToolTag);
    connect(m_screen, &ProjectsScreenController::openingChanged, this, &ProjectsPage::refreshOpening);
    // A new list rebuilds every card. rebuildCards also refreshes the visibility of the grid and
    // of the empty label.
    connect(&m_projects, &ProjectsController::projectsChanged, this, &ProjectsPage::rebuildCards);
    connect(&m_projects, &ProjectsController::loadingChanged, this, &ProjectsPage::scheduleRefresh);

    // No signal has fired yet, so the widgets are synced by hand. The tool check starts last,
    // without waiting, and its result arrives through missingToolsChanged and toolsCheckedChanged.
    refresh();
    refreshToolTag();
    rebuildCards();
    detach(m_screen->checkTools());
}

// m_databaseDialog is a QPointer, so it is null once the dialog has been deleted, and the delete
// then does nothing.
ProjectsPage::~ProjectsPage()
{
    // An open database dialog edits this screen's settings; it goes with the screen.
    delete m_databaseDialog;
}

void ProjectsPage::scheduleRefresh()
{
    m_refresh.schedule();
}

void ProjectsPage::refresh()
{
    const bool fromDatabase = m_screen->fromDatabase();
    m_lead->setText(leadText(fromDatabase));
    m_tabs->setSelected(fromDatabase ? 1 : 0);
    m_error->setText(m_screen->error());
    // A hidden error line takes no space when there is no error.
    m_error->setVisible(!m_screen->error().isEmpty());
    // Starters only apply when describing a new app.
    m_starters->setVisible(!fromDatabase);

    const bool empty = m_projects.projects().isEmpty();
    m_recentLabel->setVisible(!empty);
    m_grid->setVisible(!empty);
    // While the first list loads, neither the grid nor the empty message shows. An empty list with
    // loading false shows "Your projects will show here."
    m_empty->setVisible(empty && !m_projects.loading());
}

// The tag appears only once the tools have been checked. With nothing missing it shows a check and
// cannot be clicked. With, for example, Git and npm missing, it reads "Not found: Git, npm" and a
// click runs checkTools again.
void ProjectsPage::refreshToolTag()
{
    m_toolTag->setVisible(m_screen->toolsChecked());
    const QStringList missing = m_screen->missingTools();
    if (missing.isEmpty()) {
        m_toolTag->setText(QStringLiteral("Node · npm · Flutter · Git"));
        m_toolTag->setTagStyle(TagStyle { .icon = QStringLiteral("check"), .iconColor = "success" });
        m_toolTag->setToolTip(QStringLiteral("Everything Velmora needs is on the PATH"));
        m_toolTag->setClickable(false);
    } else {
        m_toolTag->setText(QStringLiteral("Not found: ") + missing.join(QStringLiteral(", ")));
        m_toolTag->setTagStyle(TagStyle { .icon = QStringLiteral("warning"), .iconColor = "warning" });
        m_toolTag->setToolTip(QStringLiteral("Velmora needs these on the PATH. Click to check again."));
        m_toolTag->setClickable(true);
    }
}

// Bumping the generation makes any batch still pending for the previous list stop at its check.
// m_cardsComplete stays false until the last batch of this list is made.
void ProjectsPage::rebuildCards()
{
    const quint64 generation = ++m_cardGeneration;
    m_grid->clear();
    m_cardsComplete = false;
    buildCards(generation, 0);
    refresh();
}

// Makes up to kCardsPerTurn cards starting at from, then queues the rest. For example, with 60
// projects it makes 0–23 now, 24–47 on the next turn, 48–59 on the third, and then sets
// m_cardsComplete.
void ProjectsPage::buildCards(quint64 generation, qsizetype from)
{
    if (generation != m_cardGeneration)
        return; // a newer list is being shown
    const QList<VelmoraProject>& projects = m_projects.projects();
    const qsizetype to = std::min(projects.size(), from + kCardsPerTurn);
    for (qsizetype i = from; i < to; ++i)
        addCard(projects[i]);
    if (to < projects.size()) {
        // A zero-delay single shot runs on a later turn of the event loop. Because this is the
        // context object, the call is dropped if the page is destroyed first.
        QTimer::singleShot(0, this, [this, generation, to] { buildCards(generation, to); });
        return;
    }
    m_cardsComplete = true;
}

void ProjectsPage::addCard(const VelmoraProject& project)
{
    // The opening mark is set here because refreshOpening only reaches cards that already exist.
    // An empty opening uid never matches a card.
    auto* card = new ProjectCard(project);
    card->setOpening(!m_screen->opening().isEmpty() && m_screen->opening() == project.uid);
    // The handlers read card->project() when clicked instead of capturing the project passed in.
    connect(card, &ProjectCard::openRequested, this,
        [this, card] { detach(m_screen->openProject(card->project())); });
    connect(card, &ProjectCard::openFolderRequested, this,
        [card] { detach(HostOs::openFolder(card->project().folder)); });
    connect(card, &ProjectCard::deleteRequested, this, [this, card] { confirmDelete(card->project()); });
    m_grid->addCard(card);
}

// Marks the one card whose uid equals the opening uid. An empty opening uid clears every mark.
void ProjectsPage::refreshOpening()
{
    const QString opening = m_screen->opening();
    for (ProjectCard* card : m_grid->cards())
        card->setOpening(!opening.isEmpty() && card->project().uid == opening);
}

AppDialog* ProjectsPage::openDatabaseDialog()
{
    if (m_databaseDialog)
        return m_databaseDialog;
    const bool fromDatabase = m_screen->fromDatabase();
    // The mode chooses both the title and whether the form picks an existing database.
    auto* content = new DatabaseDialogContent(m_screen->settings(), fromDatabase);
    // Cancel finishes with an invalid QVariant and Save with true. The finished handler applies
    // the settings only for a valid true value.
    QPushButton* cancel = AppDialog::actionButton(QStringLiteral("Cancel"), QVariant());
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    QPushButton* save = AppDialog::actionButton(QStringLiteral("Save"), true, QStringLiteral("filled"));
    save->setObjectName(QStringLiteral("dialogSave"));
    AppDialogOptions options;
    options.width = 620;
    options.actions = { cancel, save };
    auto* dialog = new AppDialog(this, content,
        fromDatabase ? QStringLiteral("Your database") : QStringLiteral("Development database"), options);
    dialog->setObjectName(QStringLiteral("databaseDialog"));
    // Read while the dialog (and its content) still exist: it is deleted after `finished`.
    connect(dialog, &AppDialog::finished, this, [this, content](const QVariant& value) {
        if (value.isValid() && value.toBool())
            m_screen->applyDatabaseSettings(content->settings());
    });
    // The QPointer clears itself when the dialog is deleted, so the next call builds a fresh
    // dialog.
    m_databaseDialog = dialog;
    dialog->open();
    return dialog;
}

AppDialog* ProjectsPage::confirmDelete(const VelmoraProject& project)
{
    const QString message = QStringLiteral("This deletes the project folder, including the generated API and "
                                           "Flutter app. The database itself is left alone.\n\n")
        + QDir::toNativeSeparators(project.folder);
    ConfirmOptions options;
    options.destructive = true;
    AppDialog* dialog = openConfirmDialog(this, QStringLiteral("Delete"), message,
        QStringLiteral("Delete ") + project.name + QStringLiteral("?"), options);
    dialog->setObjectName(QStringLiteral("deleteDialog"));
    // The handler captures the controller and a copy of the project, not the page, and uses the
    // controller as its context object.
    ProjectsController* projects = &m_projects;
    connect(dialog, &AppDialog::finished, projects, [projects, project](const QVariant& value) {
        if (value.isValid() && value.toBool())
            detach(deleteAndReport(*projects, project));
    });
    return dialog;
}

void ProjectsPage::openDesignDialog()
{
    // The design dialog for a new app is not part of the studio yet; the option's tooltip says so.
}

} // namespace Velmora
