/*
 * Reads the development database's schema into the project, changes its connection, asks the AI
 * for schema SQL and applies SQL the user accepts. _readSchema is the shared read-back: it creates
 * the database if missing, replaces the project's tables, resolves the accounts mapping again,
 * saves, and rewrites the app's schema files once the app is scaffolded; reloadSchema,
 * changeDatabase and applySql all go through it. _designSchema only fills the schema draft with
 * the AI's SQL, minus any DROP TABLE, and never runs it. applySql runs a script, reads the schema
 * back, records how pages are affected, and may then continue a waiting app change, seed sample
 * data or start buildApp.
 */
#include "controllers/workspace_controller.h"
#include "core/toasts.h"
#include "services/db/sql_formatter.h"
#include "services/db/sql_splitter.h"

#include <QPointer>

// The workspace's own use of the development database: reading its schema, changing the
// connection, and the AI's schema design as a SQL draft.
namespace Velmora {

QCoro::Task<> WorkspaceController::_readSchema()
{
    // The controller can be destroyed while an await is suspended; self then becomes null, and
    // each check below stops before any member is touched.
    QPointer<WorkspaceController> self(this);
    co_await db()->createDatabaseIfMissing();
    if (!self)
        co_return;
    QList<TableInfo> tables = co_await db()->readSchema();
    if (!self)
        co_return;
    m_project.tables = std::move(tables);
    const std::optional<AuthInfo>& designed = designedAuth();
    // A mapping proposed with the AI's draft, when there is one, is passed instead of the
    // project's stored one, together with the tables just read.
    m_project.auth = AuthInfo::resolve(m_project.tables, designed ? designed : m_project.auth);
    co_await _save();
    // Schema files exist only after the base app is scaffolded, so before that only the project is
    // updated.
    if (self && m_project.scaffolded)
        co_await m_appFiles->writeSchemaFiles(m_project);
}

QCoro::Task<> WorkspaceController::reloadSchema()
{
    Action read = [this]() -> QCoro::Task<> { co_await _readSchema(); };
    co_await _guard(QStringLiteral("Reading the database"), read);
}

QCoro::Task<> WorkspaceController::changeDatabase(DbSettings settings)
{
    QPointer<WorkspaceController> self(this);
    m_project.db = std::move(settings);
    // The new settings are saved first, so they stay even when the database cannot be read
    // afterwards.
    co_await _save();
    if (!self)
        co_return;
    // The API reads its connection from its environment file: it follows the project at once,
    // whether or not the new database can be read below.
    if (m_project.scaffolded)
        co_await m_appFiles->writeApiEnv(m_project);
    if (!self)
        co_return;
    bumpRevision();
    // The read runs under the guard, so a database that cannot be reached is reported there, with
    // the new settings already saved.
    co_await reloadSchema();
}

QCoro::Task<QMap<QString, qint64>> WorkspaceController::tableRowCounts()
{
    QStringList names;
    for (const TableInfo& table : std::as_const(m_project.tables))
        names << table.name;
    co_return co_await db()->rowCounts(names);
}

QCoro::Task<> WorkspaceController::askSchema(QString instruction)
{
    // With no tables yet the request counts as a design from scratch; this decides how
    // _designSchema builds its prompt.
    const bool first = m_project.tables.isEmpty();
    // An empty instruction on a schema that has tables posts nothing to the conversation but still
    // asks the AI.
    if (!instruction.isEmpty())
        _say(ConversationId::schema(), instruction, true);
    else if (first)
        _say(ConversationId::schema(), QStringLiteral("Design the database for this app."), true);
    co_await _designSchema(std::move(instruction), first);
}

QCoro::Task<> WorkspaceController::_designSchema(QString prompt, bool first)
{
    QPointer<WorkspaceController> self(this);
    Action design = [this, prompt, first]() -> QCoro::Task<> {
        Action step = [this, prompt, first]() -> QCoro::Task<> {
            QString conceptText = m_project.conceptText;
            // On a first design the user's words join the concept and no instruction is sent;
            // later the prompt goes alone as the instruction. E.g. first with "add invoices":
            // concept plus a blank line plus "add invoices", instruction empty.
            if (first && !prompt.isEmpty())
                conceptText += QStringLiteral("\n\n") + prompt;
            const QString instruction = first ? QString() : prompt;
            QPointer<WorkspaceController> alive(this);
            const SchemaResult result
                = co_await ai().schema(conceptText, m_project.db.type, m_project.tables, instruction);
            if (!alive)
                co_return;
            m_project.addPrompt(QStringLiteral("SCHEMA"), prompt.isEmpty() ? m_project.conceptText : prompt);
            const DbType kind = m_project.db.type;
            // The AI never drops tables: its DROP TABLE statements go before the user sees the SQL.
            const QString kept = withoutDropTables(result.sql, kind);
            // True when stripping DROP TABLE left no statement although the AI's reply had some,
            // e.g. a reply of only "DROP TABLE orders;". The draft and summary are then cleared
            // instead of shown empty.
            const bool onlyDrops
                = splitSqlStatements(kept, kind).isEmpty() && !splitSqlStatements(result.sql, kind).isEmpty();
            m_schemaDraft.setSqlDraft(onlyDrops ? QString() : formatSqlScript(kept, kind));
            m_schemaDraft.setSqlSummary(onlyDrops ? QString() : result.summary);
            m_schemaDraft.setDesignedAuth(result.auth);
            // The outcome of an earlier apply is cleared so it is not shown beside different SQL.
            m_schemaDraft.setLastApply(std::nullopt);
            if (onlyDrops)
                _say(ConversationId::schema(),
                    QStringLiteral("The proposed SQL only dropped tables, and Velmora removes DROP TABLE "
                                   "statements from the AI, so there is nothing to apply. To drop a table, "
                                   "write the statement in the SQL tab yourself."));
            else
                _say(ConversationId::schema(),
                    result.summary.isEmpty() ? QStringLiteral("Here is the SQL. Review it, then apply it.")
                                             : result.summary);
            co_await _save();
        };
        Action guarded = [this, step]() -> QCoro::Task<> { co_await _step(RunStep::schema, step); };
        co_await _guard(QStringLiteral("Designing the database"), guarded);
    };
    // The retry holds only a QPointer, so it does nothing once the controller is gone, and it
    // repeats the same prompt and first flag.
    BuildRun::Retry retry = [self, prompt, first]() -> QCoro::Task<> {
        if (self)
            co_await self->_designSchema(prompt, first);
    };
    const QString title
        = first ? QStringLiteral("Designing the database") : QStringLiteral("Changing the database");
    const QList<RunStep> steps { RunStep::schema };
    co_await _tracked(title, steps, design, retry);
}

void WorkspaceController::discardSqlDraft()
{
    // Only the SQL and summary go; the designed accounts mapping, last apply and schema change
    // stay.
    m_schemaDraft.setSqlDraft(QString());
    m_schemaDraft.setSqlSummary(QString());
}

QCoro::Task<> WorkspaceController::applySql(QString sql)
{
    if (sql.trimmed().isEmpty())
        co_return;
    const DbType kind = m_project.db.type;
    // A script that splits into no statements, such as one of only comments, gets a toast; a blank
    // one returns silently.
    if (splitSqlStatements(sql, kind).isEmpty()) {
        Toasts::info(QStringLiteral("Nothing to apply: the SQL holds only comments."));
        co_return;
    }
    QPointer<WorkspaceController> self(this);
    // Both are taken before the script runs: the tables to compute the schema change afterwards,
    // the app change to know whether it was waiting for this schema.
    const QList<TableInfo> before = m_project.tables;
    const std::optional<AppChange> changeBefore = appChange();
    // Written inside the action through the reference and read after _guard returns; it stays
    // false when the action returns early.
    bool everyStatement = false;
    Action apply = [this, sql, before, changeBefore, &everyStatement]() -> QCoro::Task<> {
        QPointer<WorkspaceController> alive(this);
        const std::unique_ptr<DatabaseClient> client = db();
        co_await client->createDatabaseIfMissing();
        if (!alive)
            co_return;
        // No transaction: MySQL commits each DDL statement by itself, so none of it could be
        // undone there, and both servers behave alike. A failure stops the script where it is.
        const ScriptResult result = co_await client->runScript(sql);
        if (!alive)
            co_return;
        m_schemaDraft.setLastApply(result);
        // Read back also after a failure: the project shows what did reach the database.
        co_await _readSchema();
        if (!alive)
            co_return;
        // When an app change was waiting for this schema, no page update is proposed; that change
        // is continued below instead.
        const bool waitingForSchema = changeBefore && changeBefore->waitingForSchema();
        if (!waitingForSchema && m_project.scaffolded) {
            const VelmoraProject& project = m_project;
            std::optional<SchemaChange> change
                = SchemaChange::between(before, project.tables, project.codePages());
            // A change is kept only when it touches code pages or adds tables.
            if (change && (!change->pages.isEmpty() || change->hasNewTables()))
                m_schemaDraft.setSchemaChange(std::move(change));
        }
        if (result.ok()) {
            discardSqlDraft();
            const qsizetype n = result.results.size();
            // E.g. one result gives "Applied 1 statement", three give "Applied 3 statements".
            Toasts::success(QStringLiteral("Applied %1 statement%2").arg(n).arg(n == 1 ? "" : "s"));
        }
        everyStatement = result.ok();
    };
    const bool ran = co_await _guard(QStringLiteral("Applying SQL to ") + m_project.db.database, apply);
    // The follow-ups below run only when every statement succeeded.
    if (!self || !ran || !everyStatement)
        co_return;
    if (appChange() && appChange()->waitingForSchema()) {
        AppChange change = *appChange();
        change.schemaApplied = true;
        m_review.setAppChange(std::move(change));
        _say(ConversationId::app(),
            QStringLiteral("The database is changed. Press Continue to carry out the rest."));
        showPlan();
    }
    // The seed request is one-shot: cleared before seeding so a later apply does not repeat it.
    if (m_seedOnApply && !m_project.tables.isEmpty()) {
        m_seedOnApply = false;
        co_await seedData();
        if (!self)
            co_return;
    }
    // An unscaffolded project goes straight on to building once it has tables and an accounts
    // mapping.
    if (!m_project.scaffolded && !m_project.tables.isEmpty() && m_project.auth)
        co_await buildApp();
}

QCoro::Task<> WorkspaceController::addAccountsTable()
{
    co_await askSchema(QStringLiteral(
        "Add a sign-in accounts table: a unique email, a password_hash VARCHAR(255) holding a bcrypt "
        "hash, a display name, a role column and a photo VARCHAR(255) NULL for the path of an "
        "uploaded profile photo. If a table of people already exists (customers, staff, members), "
        "add these columns to it instead of creating a new table."));
}

QCoro::Task<> WorkspaceController::updatePagesForSchema()
{
    // Nothing happens without a recorded change or while busy; the change is dismissed before
    // asking so it is not offered again.
    if (!schemaChange() || isBusy())
        co_return;
    const QString instruction = schemaChange()->instruction();
    dismissSchemaChange();
    showPlan();
    co_await askApp(instruction);
}

} // namespace Velmora
