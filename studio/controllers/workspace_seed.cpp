/*
 * Asks the AI for sample rows and inserts them into the development database. seedData posts the
 * request to the schema conversation and, when only some tables are chosen, first has _parentIds
 * read up to 50 primary keys from each table they reference that is not being seeded, so the AI
 * can point new rows at existing ones. The answer is narrowed to the chosen tables and written by
 * SeedWriter; a failure is reported with the database's message, a success with the sign-in
 * accounts and row totals.
 */
#include "config/built_in_settings.h"
#include "controllers/workspace_controller.h"
#include "core/toasts.h"
#include "services/db/seed_writer.h"

#include <QPointer>
#include <QSet>

// Sample rows for the development database: the AI writes them, the studio inserts them.
namespace Velmora {

QCoro::Task<> WorkspaceController::seedData(std::optional<QStringList> only)
{
    // Choosing as many tables as the project has counts as all: chosen becomes nullopt, the AI
    // gets the whole project and no parent keys are read.
    const bool all = !only || only->size() == m_project.tables.size();
    _say(ConversationId::schema(),
        all ? QStringLiteral("Add sample data.")
            : QStringLiteral("Add sample data to ") + only->join(QStringLiteral(", ")) + QLatin1Char('.'),
        true);
    const std::optional<QStringList> chosen = all ? std::nullopt : only;
    Action seed = [this, chosen]() -> QCoro::Task<> {
        QPointer<WorkspaceController> alive(this);
        QMap<QString, QStringList> existing;
        if (chosen) {
            existing = co_await _parentIds(*chosen);
            if (!alive)
                co_return;
        }
        const SeedResult answer = co_await ai().seedData(m_project, existing, chosen);
        if (!alive)
            co_return;
        // The prompt history records the concept text, not the chosen tables.
        m_project.addPrompt(QStringLiteral("SEED-DATA"), m_project.conceptText);
        co_await _save();
        if (!alive)
            co_return;
        setBusy(QStringLiteral("Adding sample rows to ") + m_project.db.database);
        QList<SeedTable> tables;
        for (const SeedTable& table : answer.tables) {
            // Tables the AI returned outside the chosen set are dropped.
            if (!chosen || chosen->contains(table.table))
                tables.append(table);
        }
        const std::unique_ptr<DatabaseClient> client = db();
        SeedWriter writer(*client, m_project.tables, m_project.auth);
        const SeedOutcome outcome = co_await writer.write(std::move(tables));
        if (!alive)
            co_return;
        // On a failed statement its error, empty when the database gave none, is posted and
        // toasted, and the revision is not bumped.
        if (const StatementResult* failure = outcome.result.failure()) {
            const QString error = failure->error.value_or(QString());
            _say(ConversationId::schema(),
                QStringLiteral("The sample data was not added, and nothing was changed. The database said:\n")
                    + error);
            Toasts::error(QStringLiteral("Sample data was not added"), error);
            co_return;
        }
        QString message = answer.summary;
        // E.g. accounts a, b and c give "Sign in as a (or b, c) with the password" followed by the
        // sample password.
        if (!outcome.accounts.isEmpty()) {
            message += QStringLiteral("\n\nSign in as ") + outcome.accounts.first();
            if (outcome.accounts.size() > 1)
                message += QStringLiteral(" (or ") + outcome.accounts.mid(1).join(QStringLiteral(", "))
                    + QLatin1Char(')');
            message += QStringLiteral(" with the password \"") + BuiltInSettings::samplePassword()
                + QStringLiteral("\".");
        }
        _say(ConversationId::schema(), message);
        // Rows are summed over every table; the table count in the toast is the number of counts.
        int rows = 0;
        for (const int count : outcome.counts)
            rows += count;
        Toasts::success(
            QStringLiteral("Added %1 sample rows to %2 tables").arg(rows).arg(outcome.counts.size()));
        bumpRevision();
    };
    co_await _guard(QStringLiteral("Making sample data"), seed);
}

QCoro::Task<QMap<QString, QStringList>> WorkspaceController::_parentIds(QStringList chosen)
{
    // A lambda, so each lookup searches the project's tables as they are at that moment.
    const auto find = [this](const QString& name) -> const TableInfo* {
        for (const TableInfo& table : std::as_const(m_project.tables)) {
            if (table.name == name)
                return &table;
        }
        return nullptr;
    };
    const QSet<QString> picked(chosen.cbegin(), chosen.cend());
    // Only tables referenced by a chosen table, not chosen themselves and present in the project,
    // each once.
    QStringList parents; // in the order the links are first met
    for (const QString& name : std::as_const(chosen)) {
        const TableInfo* table = find(name);
        if (!table)
            continue;
        for (const ColumnInfo& column : table->columns) {
            if (!column.references)
                continue;
            const QString& parent = column.references->table;
            if (!picked.contains(parent) && !parents.contains(parent) && find(parent))
                parents.append(parent);
        }
    }
    QMap<QString, QStringList> ids;
    QPointer<WorkspaceController> alive(this);
    const std::unique_ptr<DatabaseClient> client = db();
    for (const QString& parent : std::as_const(parents)) {
        // Looked up again: the project may have been read anew while a query was awaited.
        const TableInfo* table = find(parent);
        // A parent gone from the project or without a primary key is skipped.
        const ColumnInfo* key = table ? table->primaryKey() : nullptr;
        if (!key)
            continue;
        // Up to 50 keys, aliased id and sorted by the first column; names go through the client's
        // quote.
        const QString sql = QStringLiteral("SELECT ") + client->quote(key->name)
            + QStringLiteral(" AS id FROM ") + client->quote(parent) + QStringLiteral(" ORDER BY 1 LIMIT 50");
        const QueryRows rows = co_await client->query(sql);
        // The controller is gone: an empty map is returned.
        if (!alive)
            co_return {};
        QStringList found;
        for (const QueryRow& row : rows) {
            const QVariant id = row.value(QStringLiteral("id"));
            // NULL keys are skipped, and a parent with no rows gets no entry at all.
            if (!id.isNull())
                found.append(id.toString());
        }
        if (!found.isEmpty())
            ids.insert(parent, found);
    }
    co_return ids;
}

} // namespace Velmora
