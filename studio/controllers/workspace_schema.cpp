#include "controllers/workspace_controller.h"
#include "services/db/sql_formatter.h"

#include <QPointer>

// The workspace's own use of the development database: reading its schema, changing the
// connection, and the AI's schema design as a SQL draft.
namespace Velmora {

QCoro::Task<> WorkspaceController::_readSchema()
{
    QPointer<WorkspaceController> self(this);
    co_await db()->createDatabaseIfMissing();
    if (!self)
        co_return;
    QList<TableInfo> tables = co_await db()->readSchema();
    if (!self)
        co_return;
    m_project.tables = std::move(tables);
    const std::optional<AuthInfo>& designed = designedAuth();
    m_project.auth = AuthInfo::resolve(m_project.tables, designed ? designed : m_project.auth);
    co_await _save();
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
    const bool first = m_project.tables.isEmpty();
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
            if (first && !prompt.isEmpty())
                conceptText += QStringLiteral("\n\n") + prompt;
            const QString instruction = first ? QString() : prompt;
            QPointer<WorkspaceController> alive(this);
            const SchemaResult result
                = co_await ai().schema(conceptText, m_project.db.type, m_project.tables, instruction);
            if (!alive)
                co_return;
            m_project.addPrompt(QStringLiteral("SCHEMA"), prompt.isEmpty() ? m_project.conceptText : prompt);
            m_schemaDraft.setSqlDraft(formatSqlScript(result.sql, m_project.db.type));
            m_schemaDraft.setSqlSummary(result.summary);
            m_schemaDraft.setDesignedAuth(result.auth);
            m_schemaDraft.setLastApply(std::nullopt);
            _say(ConversationId::schema(),
                result.summary.isEmpty() ? QStringLiteral("Here is the SQL. Review it, then apply it.")
                                         : result.summary);
            co_await _save();
        };
        Action guarded = [this, step]() -> QCoro::Task<> { co_await _step(RunStep::schema, step); };
        co_await _guard(QStringLiteral("Designing the database"), guarded);
    };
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
    m_schemaDraft.setSqlDraft(QString());
    m_schemaDraft.setSqlSummary(QString());
}

QCoro::Task<> WorkspaceController::applySql(QString sql)
{
    Q_UNUSED(sql);
    co_return;
}

QCoro::Task<> WorkspaceController::addAccountsTable()
{
    co_return;
}

QCoro::Task<> WorkspaceController::updatePagesForSchema()
{
    co_return;
}

} // namespace Velmora
