/*
 * Builds the composer card and keeps it in step with a ProjectsScreenController both ways. Name
 * and description edits are written into the controller, its change signals are written back into
 * the fields, and settings, source, sample-data, design and working changes all rerun refresh over
 * the options and the start button. The description's height is set from a line count, and it
 * grows with its text only when the project starts from a database. Starting is only signalled;
 * the card itself starts nothing.
 */
#include "pages/projects/project_composer.h"

#include "controllers/projects_screen_controller.h"
#include "pages/projects/project_widgets.h"
#include "themes/studio_icons.h"
#include "widgets/layouting.h"

#include <QAbstractTextDocumentLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>

#include <algorithm>

namespace Velmora {

using namespace Layouting;

namespace {

// Shared text, which the design option's tooltip extends with a note.
const QString kDesignExplanation = QStringLiteral(
    "The app's colour, style, layout, icons and notifications. Anything you leave open, Velmora picks.");

} // namespace

ProjectComposer::ProjectComposer(ProjectsScreenController& screen, QWidget* parent)
    : StudioCard(parent)
    , m_screen(screen)
    , m_name(new QLineEdit)
    , m_description(new QPlainTextEdit)
    , m_database(new ComposerOption(QStringLiteral("database"), QStringLiteral("Database")))
    , m_sampleData(new ComposerOption(QStringLiteral("plus"), QStringLiteral("Sample data")))
    , m_design(new ComposerOption(QStringLiteral("sparkle"), QStringLiteral("Design")))
    , m_start(makeButton(QString(), QStringLiteral("filled")))
{
    setObjectName(QStringLiteral("composer"));
    setPadding(16);

    m_name->setObjectName(QStringLiteral("projectNameField"));
    m_name->setPlaceholderText(QStringLiteral("Project name"));
    m_name->setMinimumHeight(36);
    m_description->setObjectName(QStringLiteral("descriptionField"));
    // Tab moves focus on to the options instead of typing a tab character into the description.
    m_description->setTabChangesFocus(true);
    m_description->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_database->setObjectName(QStringLiteral("databaseOption"));
    m_database->setExplanation(QStringLiteral("Where the app's data lives"));
    m_sampleData->setObjectName(QStringLiteral("sampleDataOption"));
    m_sampleData->setExplanation(
        QStringLiteral("Once the database is created, fill it with believable sample rows and sign-in "
                       "accounts, so the app has something to show."));
    m_design->setObjectName(QStringLiteral("designOption"));
    // The design dialog for a new app is not part of the studio yet; until it is, the option only
    // shows the design and says why a click does nothing.
    m_design->setExplanation(kDesignExplanation
        + QStringLiteral("\n\nChoosing the design here comes in a later version of Velmora; for now "
                         "Velmora picks it."));
    m_start->setObjectName(QStringLiteral("startButton"));
    m_start->setToolTip(QStringLiteral("Ctrl + Enter"));
    m_start->setMinimumHeight(38);
    m_start->setIconSize(QSize(16, 16));

    Column {
        m_name,
        Space { 10 },
        m_description,
        Space { 12 },
        Row { m_database, m_sampleData, m_design, Stretch {}, m_start }.spacing(8),
    }
        .attachTo(this);

    // Ctrl with either the main Return key or the keypad Enter key starts.
    for (const QKeySequence& keys :
        { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) }) {
        auto* shortcut = new QShortcut(keys, this);
        // Fires while focus is anywhere inside the card, not only on the start button.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // The shortcut does not go through the start button, which refresh disables while
            // working, so it checks working itself.
            if (!m_screen.working())
                Q_EMIT startRequested();
        });
    }
    connect(m_start, &QPushButton::clicked, this, &ProjectComposer::startRequested);
    connect(m_database, &ComposerOption::clicked, this, &ProjectComposer::databaseOptionClicked);
    connect(m_design, &ComposerOption::clicked, this, &ProjectComposer::designOptionClicked);
    // The card flips sample data in the controller directly; sampleDataChanged then reruns refresh
    // to show it.
    connect(m_sampleData, &ComposerOption::clicked, this,
        [this] { m_screen.setSampleData(!m_screen.sampleData()); });

    // textEdited fires only for user edits, so the setText calls made from the controller do not
    // come back here.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) { m_screen.setName(text); });
    // textChanged also fires for setPlainText, so a description coming from the controller is
    // written back to it. The equality check in the descriptionChanged handler keeps this from
    // looping.
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        m_screen.setDescription(m_description->toPlainText());
        fitDescription();
    });
    connect(&m_screen, &ProjectsScreenController::nameChanged, this, [this] {
        // Comparing first leaves the field, its cursor and its undo history alone when the change
        // came from this very field.
        if (m_name->text() != m_screen.name())
            m_name->setText(m_screen.name());
    });
    connect(&m_screen, &ProjectsScreenController::descriptionChanged, this, [this] {
        if (m_description->toPlainText() != m_screen.description())
            m_description->setPlainText(m_screen.description());
    });
    // Each of these five signals reruns the whole refresh.
    for (auto signal : { &ProjectsScreenController::settingsChanged,
             &ProjectsScreenController::fromDatabaseChanged, &ProjectsScreenController::sampleDataChanged,
             &ProjectsScreenController::designChanged, &ProjectsScreenController::workingChanged })
        connect(&m_screen, signal, this, &ProjectComposer::refresh);

    // setText raises no textEdited, so loading the name here writes nothing back to the
    // controller.
    m_name->setText(m_screen.name());
    m_description->setPlainText(m_screen.description());
    refresh();
}

int ProjectComposer::descriptionHeight(int lines) const
{
    const QFontMetrics metrics(m_description->font());
    const int frame = m_description->frameWidth() * 2;
    const int margins = int(m_description->document()->documentMargin() * 2);
    const QMargins padding = m_description->contentsMargins();
    // Lines times the line spacing, plus document margins on both sides, the frame on both sides,
    // the contents padding and 14 extra pixels.
    return lines * metrics.lineSpacing() + margins + frame + padding.top() + padding.bottom() + 14;
}

void ProjectComposer::fitDescription()
{
    // While describing, the box stays at kDescribeLines whatever it holds.
    if (!m_screen.fromDatabase()) {
        m_description->setFixedHeight(descriptionHeight(kDescribeLines));
        return;
    }
    // A QPlainTextEdit's document layout reports its height in lines, not pixels. The count is
    // clamped, so 2 lines give a 4-line box and 12 lines an 8-line box.
    const int lines = int(m_description->document()->documentLayout()->documentSize().height());
    m_description->setFixedHeight(descriptionHeight(std::clamp(lines, kDatabaseMinLines, kDatabaseMaxLines)));
}

void ProjectComposer::refresh()
{
    const bool fromDatabase = m_screen.fromDatabase();
    m_description->setPlaceholderText(fromDatabase
            ? QStringLiteral(
                "Optional: what the app is for and who uses it. Left empty, Velmora works it out "
                "from the tables.")
            : QStringLiteral("e.g. A gym app: members book classes, trainers manage their schedule, admins "
                             "see attendance and payments."));
    // Rerun here because the mode may have switched between describing and starting from a
    // database.
    fitDescription();

    m_database->setTitle(fromDatabase ? QStringLiteral("Your database") : QStringLiteral("Database"));
    m_database->setValue(databaseOptionValue(m_screen.settings(), fromDatabase));

    // The sample data option is shown only while describing.
    m_sampleData->setVisible(!fromDatabase);
    const bool sample = m_screen.sampleData();
    m_sampleData->setValue(sample ? QStringLiteral("On") : QStringLiteral("Off"));
    m_sampleData->setIconName(sample ? QStringLiteral("check") : QStringLiteral("plus"));
    m_sampleData->setHighlighted(sample);

    m_design->setValue(designSummary(m_screen.design()));
    // Highlighted as soon as the design differs from the default.
    m_design->setHighlighted(!m_screen.design().isDefault());

    m_start->setText(
        fromDatabase ? QStringLiteral("Read the database") : QStringLiteral("Design the database"));
    m_start->setIcon(StudioIcons::icon(
        fromDatabase ? QStringLiteral("database") : QStringLiteral("sparkle"), QStringLiteral("onAccent")));
    // Disabled while the controller is working, so a second start cannot be clicked.
    m_start->setEnabled(!m_screen.working());
}

} // namespace Velmora
