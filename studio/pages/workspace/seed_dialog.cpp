/*
 * Builds the "Add sample data" dialog. A SeedSelection model holds the ticked tables and their row
 * counts, and one SeedRow widget per table shows and toggles them. A click on a row changes the
 * shared selection, and then one refresh closure redraws every row, the count line and the confirm
 * button from it. Row counts load once in a detached coroutine after the dialog opens; until then
 * subtitles say rows are being counted, and every table counts as empty for the tick rules.
 * Confirming passes the selection's list to the workspace's seedData, or no list when all tables
 * are ticked.
 */
#include "pages/workspace/seed_dialog.h"

#include "config/built_in_settings.h"
#include "controllers/workspace_controller.h"
#include "core/detach.h"
#include "themes/app_theme.h"
#include "widgets/app_dialog.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace Velmora {

using namespace Layouting;

namespace {

constexpr int kDialogWidth = 620;

/// One table of the dialog: the tick, the name in the monospaced face and the subtitle. A click
/// anywhere on the row toggles it.
class SeedRow : public QWidget {
public:
    SeedRow(const QString& table, std::function<void(bool)> toggled)
        : m_check(new QCheckBox)
        , m_subtitle(makeLabel(QString(), QStringLiteral("muted")))
        , m_toggled(std::move(toggled))
    {
        // The row, its tick and its subtitle each carry the table name as a property next to a
        // fixed object name, so each of these widgets can be matched to its table.
        setObjectName(QStringLiteral("seedRow"));
        setProperty("table", table);
        setCursor(Qt::PointingHandCursor);
        m_check->setObjectName(QStringLiteral("seedTick"));
        m_check->setProperty("table", table);
        m_subtitle->setObjectName(QStringLiteral("seedSubtitle"));
        m_subtitle->setProperty("table", table);
        QLabel* name = makeLabel(table, QStringLiteral("strong"));
        name->setFont(AppTheme::monospaceFont(13));
        Row {
            aligned(m_check, Qt::AlignTop),
            stretched(Column { name, m_subtitle }.spacing(2).emerge()),
        }
            .spacing(10)
            .margins(4, 6, 4, 6)
            .attachTo(this);
        // clicked fires only on user clicks, and the callback receives the box's new state;
        // refresh then sets the box again through show.
        connect(m_check, &QCheckBox::clicked, this, [this](bool on) { m_toggled(on); });
    }

    void show(bool ticked, const QString& subtitle)
    {
        // setChecked does not emit clicked, so redrawing a row never loops back into the toggle
        // callback.
        m_check->setChecked(ticked);
        m_subtitle->setText(subtitle);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A left-button release that ends inside the row asks for the opposite of the current
        // tick. The box is not flipped here; the callback's refresh does that.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_toggled(!m_check->isChecked());
    }

private:
    QCheckBox* m_check;
    QLabel* m_subtitle;
    std::function<void(bool)> m_toggled;
};

QString rowsText(qint64 count)
{
    // -1, the value for a failed or missing count, shows "rows unknown"; 0 shows "empty"; 1 shows
    // "1 row"; 42 shows "42 rows".
    if (count < 0)
        return QStringLiteral("rows unknown");
    if (count == 0)
        return QStringLiteral("empty");
    return QString::number(count) + (count == 1 ? QStringLiteral(" row") : QStringLiteral(" rows"));
}

} // namespace

// --- SeedSelection ---

SeedSelection::SeedSelection(QList<TableInfo> tables, QString accountsTable)
    : m_tables(std::move(tables))
    , m_accounts(std::move(accountsTable))
{
    // Every table starts ticked, which matches the dialog's first label, "Fill all tables".
    selectAll();
}

void SeedSelection::setCounts(QMap<QString, qint64> counts)
{
    m_counts = std::move(counts);
    // The flag is set even when the map is empty after a failed load, so subtitles then show "rows
    // unknown" instead of "counting rows…".
    m_countsLoaded = true;
}

bool SeedSelection::exists(const QString& table) const
{
    return std::any_of(
        m_tables.begin(), m_tables.end(), [&table](const TableInfo& info) { return info.name == table; });
}

QStringList SeedSelection::required(const QString& table) const
{
    // Only the first TableInfo with that name is read. A column adds its target when it references
    // a table, is not nullable and has no default. Self-references, targets outside the project
    // and repeated targets are skipped. For example, a NOT NULL customer_id in orders that
    // references customers gives ["customers"].
    QStringList names;
    for (const TableInfo& info : m_tables) {
        if (info.name != table)
            continue;
        for (const ColumnInfo& column : info.columns) {
            if (!column.references || column.nullable || column.hasDefault.value_or(false))
                continue;
            const QString& target = column.references->table;
            if (target != table && exists(target) && !names.contains(target))
                names << target;
        }
        break;
    }
    return names;
}

bool SeedSelection::isEmpty(const QString& table) const
{
    // A table with no entry reads as -1, so an uncounted table or a failed count is treated as
    // empty, the same as 0.
    return m_counts.value(table, -1) <= 0;
}

void SeedSelection::setTicked(const QString& table, bool ticked)
{
    if (ticked)
        tick(table);
    else
        untick(table);
}

void SeedSelection::tick(const QString& table)
{
    // Names outside the project are ignored.
    if (!exists(table))
        return;
    // The table is inserted before the loop recurses, and a table that is already ticked is
    // skipped, so cycles end. With a and b requiring each other, ticking a ticks b, and b then
    // finds a already ticked.
    m_ticked.insert(table);
    for (const QString& needed : required(table)) {
        if (isEmpty(needed) && !m_ticked.contains(needed))
            tick(needed);
    }
}

void SeedSelection::untick(const QString& table)
{
    // Nothing cascades when the table was not ticked or has rows. Otherwise every ticked table
    // that requires it is unticked in turn. For example, unticking an empty customers unticks
    // orders, and if orders is empty too, whatever requires orders.
    if (!m_ticked.remove(table) || !isEmpty(table))
        return;
    for (const TableInfo& info : std::as_const(m_tables)) {
        if (m_ticked.contains(info.name) && required(info.name).contains(table))
            untick(info.name);
    }
}

void SeedSelection::selectAll()
{
    for (const TableInfo& table : std::as_const(m_tables))
        m_ticked.insert(table.name);
}

void SeedSelection::clear()
{
    m_ticked.clear();
}

QStringList SeedSelection::ticked() const
{
    QStringList names;
    // The loop runs over m_tables rather than the set, so the result follows schema order and not
    // hash order.
    for (const TableInfo& table : m_tables) {
        if (m_ticked.contains(table.name))
            names << table.name;
    }
    return names;
}

std::optional<QStringList> SeedSelection::only() const
{
    // nullopt means every table. allTicked compares the set's size with the table count.
    if (allTicked())
        return std::nullopt;
    return ticked();
}

QString SeedSelection::countLine() const
{
    return QString::number(m_ticked.size()) + QStringLiteral(" of ") + QString::number(m_tables.size())
        + QStringLiteral(" tables");
}

QString SeedSelection::subtitle(const QString& table) const
{
    QStringList parts;
    // Parts are joined with " · ", for example "empty · needs customers · sign-in accounts".
    parts << (m_countsLoaded ? rowsText(m_counts.value(table, -1)) : QStringLiteral("counting rows…"));
    const QStringList needs = required(table);
    if (!needs.isEmpty())
        parts << QStringLiteral("needs ") + needs.join(QStringLiteral(", "));
    if (!m_accounts.isEmpty() && table == m_accounts)
        parts << QStringLiteral("sign-in accounts");
    return parts.join(QStringLiteral(" · "));
}

QString SeedSelection::confirmLabel() const
{
    // With 2 of 5 tables ticked the label is "Fill 2 tables"; with 1 ticked it is "Fill 1 table".
    if (allTicked())
        return QStringLiteral("Fill all tables");
    return QStringLiteral("Fill ") + QString::number(m_ticked.size())
        + (m_ticked.size() == 1 ? QStringLiteral(" table") : QStringLiteral(" tables"));
}

// --- The dialog ---

AppDialog* showSeedDialog(WorkspaceController& workspace, QWidget* parent, RowCounts counts)
{
    const VelmoraProject& project = workspace.project();
    const QString accounts = project.auth ? project.auth->table : QString();
    // The selection is shared, so the row callbacks, the refresh closure, the button handlers and
    // the counting coroutine all work on one model that outlives this function.
    auto selection = std::make_shared<SeedSelection>(project.tables, accounts);

    QString intro = QStringLiteral(
        "The AI writes believable rows for the tables you tick, and they are added in one go: all of "
        "them or none. Existing rows are kept. A table that needs rows in another table (a required "
        "link) ticks that one too while it is empty.");
    // The sample password sentence appears only when the project has an auth table.
    if (!accounts.isEmpty())
        intro += QStringLiteral(" Sample accounts in ") + accounts
            + QStringLiteral(" sign in with the password \"") + BuiltInSettings::samplePassword()
            + QStringLiteral("\".");
    auto* introLabel = makeLabel(intro, QStringLiteral("soft"));
    introLabel->setWordWrap(true);
    introLabel->setObjectName(QStringLiteral("seedIntro"));

    auto* countLine = makeLabel(QString(), QStringLiteral("strong"));
    countLine->setObjectName(QStringLiteral("seedCountLine"));
    QPushButton* selectAll = makeButton(QStringLiteral("Select all"), QStringLiteral("text"));
    selectAll->setObjectName(QStringLiteral("seedSelectAll"));
    QPushButton* clear = makeButton(QStringLiteral("Clear"), QStringLiteral("text"));
    clear->setObjectName(QStringLiteral("seedClear"));

    QPushButton* cancel = AppDialog::actionButton(QStringLiteral("Cancel"), QVariant());
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    // The finished handler below seeds only when the value is valid and true. Confirm carries
    // true; Cancel carries an invalid QVariant.
    QPushButton* confirm = AppDialog::actionButton(QString(), true, QStringLiteral("filled"));
    confirm->setObjectName(QStringLiteral("dialogConfirm"));
    confirm->setDefault(true);

    auto* list = new StudioCard;
    list->setObjectName(QStringLiteral("seedTables"));
    list->setColor(ColorRef("raised"));
    list->setBorderColor(ColorRef("border"));
    list->setRadius(10);
    list->setPadding(8);
    auto* rowsLayout = Column {}.spacing(0).build();
    list->setLayout(rowsLayout);

    // The QPointer becomes null once the workspace is destroyed, and every closure checks it
    // before calling the workspace.
    QPointer<WorkspaceController> alive(&workspace);
    QList<QPair<QString, SeedRow*>> rows;
    // refresh starts empty and is assigned after the loop. The row callbacks must capture it
    // before the rows it redraws exist.
    auto refresh = std::make_shared<std::function<void()>>();
    for (const TableInfo& table : project.tables) {
        auto* row = new SeedRow(table.name, [selection, refresh, name = table.name](bool on) {
            selection->setTicked(name, on);
            (*refresh)();
        });
        // A divider goes between rows, never above the first one.
        if (!rows.isEmpty())
            rowsLayout->addWidget(makeDivider());
        rowsLayout->addWidget(row);
        rows.append({ table.name, row });
    }
    *refresh = [selection, rows, countLine, confirm, alive] {
        for (const auto& [name, row] : rows)
            row->show(selection->isTicked(name), selection->subtitle(name));
        countLine->setText(selection->countLine());
        confirm->setText(selection->confirmLabel());
        // Confirm is enabled only when at least one table is ticked, the workspace still exists
        // and it is not busy. The busyChanged connection below reruns refresh so this stays
        // current.
        confirm->setEnabled(selection->tickedCount() > 0 && alive && !alive->isBusy());
    };
    // countLine is the connection's context, so the connection is dropped when that label is
    // destroyed.
    QObject::connect(selectAll, &QPushButton::clicked, countLine, [selection, refresh] {
        selection->selectAll();
        (*refresh)();
    });
    QObject::connect(clear, &QPushButton::clicked, countLine, [selection, refresh] {
        selection->clear();
        (*refresh)();
    });
    QObject::connect(&workspace, &WorkspaceController::busyChanged, confirm, [refresh] { (*refresh)(); });
    (*refresh)();

    auto* content = Column {
        introLabel,
        Space { 6 },
        Row { countLine, Stretch {}, selectAll, clear }.spacing(4),
        list,
    }
                        .spacing(8)
                        .emerge();

    AppDialogOptions options;
    options.width = kDialogWidth;
    options.actions = { cancel, confirm };
    auto* dialog = new AppDialog(parent, content, QStringLiteral("Add sample data"), options);
    dialog->setObjectName(QStringLiteral("seedDialog"));

    // The counts come once, as the dialog opens.
    if (!counts) {
        // By default the counts come from the workspace, or are an empty map if it is already
        // gone.
        counts = [alive]() -> QCoro::Task<QMap<QString, qint64>> {
            if (!alive)
                co_return {};
            co_return co_await alive->tableRowCounts();
        };
    }
    // The coroutine is detached so the dialog opens at once. Its inputs arrive as parameters, so
    // they live in the coroutine frame and not in the lambda object, which is destroyed as soon as
    // the call returns.
    detach([](RowCounts counts, QPointer<QWidget> form, std::shared_ptr<SeedSelection> selection,
               std::shared_ptr<std::function<void()>> refresh) -> QCoro::Task<> {
        QMap<QString, qint64> loaded;
        // If the count throws, loaded stays empty, so every table then shows "rows unknown" and
        // counts as empty.
        try {
            loaded = co_await counts();
        } catch (const std::exception&) {
            // Without a connection every count is unknown.
        }
        // If the content widget has been destroyed, the labels that refresh writes to may be gone,
        // so the counts are dropped.
        if (!form)
            co_return;
        selection->setCounts(std::move(loaded));
        (*refresh)();
    }(std::move(counts), QPointer<QWidget>(content), selection, refresh));

    // When the workspace is destroyed, the dialog closes instead of staying open with nothing to
    // seed.
    QObject::connect(&workspace, &QObject::destroyed, dialog, [dialog] { dialog->closeWith(); });
    QObject::connect(dialog, &AppDialog::finished, &workspace, [alive, selection](const QVariant& value) {
        // Both checks are needed: the workspace must still exist, and the dialog must have
        // finished through confirm.
        if (alive && value.isValid() && value.toBool())
            detach(alive->seedData(selection->only()));
    });
    dialog->open();
    return dialog;
}

} // namespace Velmora
