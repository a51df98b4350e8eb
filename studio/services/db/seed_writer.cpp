/*
 * Writes seed rows into a live database. cleaned drops whatever the schema does not know,
 * parentsFirst orders the tables so linked-to tables come first, and write turns the rest into
 * prepared multi-row INSERTs run as one transaction through the DatabaseClient. Before building
 * statements, write reads each seeded auto-increment key's current maximum and shifts the seeded
 * ids, and the links to them, past the existing rows. When auth info names an accounts table and a
 * password column, every account gets the same bcrypt hash of the built-in sample password. The
 * accounts' emails are returned with per-table row counts.
 */
#include "services/db/seed_writer.h"

#include "config/built_in_settings.h"
#include "core/off_thread.h"

#include <QHash>
#include <QSet>

#include <crypt.h>

namespace Velmora {

namespace {

/// The most rows one INSERT carries, and the most parameter markers one prepared statement may
/// have on either server (the count travels as 16 bits).
constexpr int kRowsPerStatement = 50;
constexpr int kMaxPlaceholders = 65535;

/// A seed table checked against the schema: only known columns, only rows of the right length.
struct CleanTable {
    // Points into the schema list given to cleaned, which must outlive this CleanTable.
    const TableInfo* info = nullptr;
    QList<const ColumnInfo*> columns;
    QList<QList<std::optional<QString>>> rows;
};

// Drops seed tables that are not in the schema and cells of columns the table lacks. It also drops
// any row whose length differs from the seed's own column list, and any table left without columns
// or rows. Example: with seed columns id, name and nick, where nick is unknown, id and name are
// kept, and a row of only two values is skipped.
QList<CleanTable> cleaned(const QList<SeedTable>& seed, const QList<TableInfo>& schema)
{
    QHash<QString, const TableInfo*> byName;
    for (const TableInfo& table : schema)
        byName.insert(table.name, &table);
    QList<CleanTable> tables;
    for (const SeedTable& table : seed) {
        // value() gives null for an unknown table name.
        const TableInfo* info = byName.value(table.table);
        if (!info)
            continue;
        CleanTable clean { info, {}, {} };
        QList<qsizetype> kept;
        for (qsizetype i = 0; i < table.columns.size(); ++i) {
            if (const ColumnInfo* column = info->column(table.columns.at(i))) {
                clean.columns.append(column);
                kept.append(i);
            }
        }
        if (kept.isEmpty())
            continue;
        for (const auto& row : table.rows) {
            if (row.size() != table.columns.size())
                continue;
            QList<std::optional<QString>> values;
            values.reserve(kept.size());
            for (const qsizetype i : kept)
                values.append(row.at(i));
            clean.rows.append(std::move(values));
        }
        if (!clean.rows.isEmpty())
            tables.append(std::move(clean));
    }
    return tables;
}

/// Parents first: each round takes, in order, every table whose links all point at itself, at a
/// table that is not seeded or at one already taken. A round that takes nothing takes the first
/// remaining table, which breaks a cycle of links.
QList<CleanTable> parentsFirst(QList<CleanTable> remaining)
{
    // Only links to tables in this seed affect the order; a link to any other table counts as
    // already satisfied.
    QSet<QString> seeded;
    for (const CleanTable& table : remaining)
        seeded.insert(table.info->name);
    QSet<QString> taken;
    QList<CleanTable> ordered;
    while (!remaining.isEmpty()) {
        QList<qsizetype> ready;
        for (qsizetype i = 0; i < remaining.size(); ++i) {
            const CleanTable& table = remaining.at(i);
            const bool free
                = std::all_of(table.columns.cbegin(), table.columns.cend(), [&](const ColumnInfo* column) {
                      if (!column->references)
                          return true;
                      const QString& parent = column->references->table;
                      return parent == table.info->name || !seeded.contains(parent) || taken.contains(parent);
                  });
            if (free)
                ready.append(i);
        }
        // Example: a links to b and b links to a. No table is free, so a is taken alone, and b
        // becomes free in the next round.
        if (ready.isEmpty())
            ready.append(0);
        for (const qsizetype i : ready) {
            taken.insert(remaining.at(i).info->name);
            ordered.append(remaining.at(i));
        }
        // Removed from the back, so earlier indexes in ready stay valid.
        for (auto it = ready.crbegin(); it != ready.crend(); ++it)
            remaining.removeAt(*it);
    }
    return ordered;
}

/// The seeded auto-incrementing primary key of a table, or null.
const ColumnInfo* seededAutoKey(const CleanTable& table)
{
    const ColumnInfo* key = table.info->primaryKey();
    // Only a key whose values the seed supplies needs shifting; a key the database generates is
    // left alone.
    return key && key->autoIncrement && table.columns.contains(key) ? key : nullptr;
}

bool isMySqlBoolean(const QString& type)
{
    const QString lower = type.trimmed().toLower();
    // MySQL treats BOOL and BOOLEAN as tinyint(1), so all three spellings mark a boolean column.
    return lower.startsWith(QLatin1String("tinyint(1)")) || lower.startsWith(QLatin1String("bit(1)"))
        || lower.startsWith(QLatin1String("bool"));
}

/// One bcrypt hash ($2a$, cost 10, a fresh random salt) of the password.
QString bcryptHash(const QString& password)
{
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // A null random-bytes pointer makes libxcrypt gather its own random bytes for the salt.
    if (!crypt_gensalt_rn("$2a$", 10, nullptr, 0, setting, sizeof setting))
        throw DatabaseException("Could not make a salt for the sample accounts' password.");
    crypt_data data {};
    const QByteArray phrase = password.toUtf8();
    const char* hash = crypt_rn(phrase.constData(), setting, &data, sizeof data);
    // libxcrypt can signal failure with a result that starts with "*", not only with null.
    if (!hash || hash[0] == '*')
        throw DatabaseException("Could not hash the sample accounts' password.");
    return QString::fromLatin1(hash);
}

/// 50 rows per INSERT, fewer for a table so wide that 50 rows would pass the marker limit.
int rowsPerStatement(int columns)
{
    // Example: 3 columns give 65535 / 3 = 21845, clamped to 50. 2000 columns give 32 rows, which
    // is 64000 markers.
    return std::clamp(kMaxPlaceholders / std::max(columns, 1), 1, kRowsPerStatement);
}

} // namespace

SeedWriter::SeedWriter(DatabaseClient& client, QList<TableInfo> tables, std::optional<AuthInfo> auth)
    : m_client(client)
    , m_tables(std::move(tables))
    , m_auth(std::move(auth))
{ }

QCoro::Task<SeedOutcome> SeedWriter::write(QList<SeedTable> seed)
{
    const QList<CleanTable> tables = parentsFirst(cleaned(seed, m_tables));
    const DbType kind = m_client.kind();

    // Generated ids go past the rows already there.
    QHash<QString, qlonglong> offsets;
    for (const CleanTable& table : tables) {
        const ColumnInfo* key = seededAutoKey(table);
        if (!key)
            continue;
        const QString sql = QStringLiteral("SELECT MAX(") + m_client.quote(key->name)
            + QStringLiteral(") AS m FROM ") + m_client.quote(table.info->name);
        const QueryRows rows = co_await m_client.query(sql);
        bool parsed = false;
        const qlonglong max
            = rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("m")).toString().toLongLong(&parsed);
        offsets.insert(table.info->name, parsed ? max : 0);
    }

    const CleanTable* accounts = nullptr;
    const ColumnInfo* passwordColumn = nullptr;
    if (m_auth) {
        for (const CleanTable& table : tables) {
            // If the name appears more than once, the last match wins.
            if (table.info->name == m_auth->table)
                accounts = &table;
        }
        if (accounts) {
            for (const ColumnInfo* column : accounts->columns) {
                if (column->name == m_auth->passwordColumn)
                    passwordColumn = column;
            }
        }
    }
    QString passwordHash;
    if (passwordColumn) {
        // Deliberately slow (cost 10): never on the caller's thread.
        auto hashing = [password = BuiltInSettings::samplePassword()] { return bcryptHash(password); };
        passwordHash = co_await offThread(std::move(hashing));
    }

    QHash<QString, const TableInfo*> schema;
    for (const TableInfo& table : m_tables)
        schema.insert(table.name, &table);

    QList<BoundStatement> statements;
    QMap<QString, int> counts;
    QStringList identifiers;
    for (const CleanTable& table : tables) {
        const QString& name = table.info->name;
        // Compared by address, because accounts points into tables.
        const bool isAccounts = &table == accounts;
        const ColumnInfo* key = table.info->primaryKey();
        const auto ownOffset = offsets.constFind(name);

        // How each column's cells become values.
        struct Cell {
            bool password = false;
            std::optional<qlonglong> offset; // an integer id shifted by this much
            bool boolean = false; // a MySQL boolean: true/false and integers go as integers
        };
        QList<Cell> cells;
        QStringList columnNames;
        qsizetype emailIndex = -1;
        for (const ColumnInfo* column : table.columns) {
            Cell cell;
            cell.password = isAccounts && column == passwordColumn;
            // A primary key takes its own table's offset; a link checked below replaces it with
            // the parent's offset.
            if (column == key && ownOffset != offsets.constEnd())
                cell.offset = *ownOffset;
            if (column->references) {
                const auto parentOffset = offsets.constFind(column->references->table);
                const TableInfo* parent = schema.value(column->references->table);
                const ColumnInfo* parentKey = parent ? parent->primaryKey() : nullptr;
                // A link is shifted only when it points at the parent's primary key and that key
                // was itself shifted; links to other columns keep their values.
                if (parentOffset != offsets.constEnd() && parentKey
                    && parentKey->name == column->references->column)
                    cell.offset = *parentOffset;
            }
            cell.boolean = kind == DbType::mysql && isMySqlBoolean(column->type);
            if (isAccounts && m_auth && column->name == m_auth->emailColumn)
                emailIndex = cells.size();
            cells.append(cell);
            columnNames.append(m_client.quote(column->name));
        }

        QList<QVariantList> values;
        values.reserve(table.rows.size());
        for (const auto& row : table.rows) {
            QVariantList rowValues;
            rowValues.reserve(row.size());
            for (qsizetype i = 0; i < row.size(); ++i) {
                const Cell& cell = cells.at(i);
                const std::optional<QString>& text = row.at(i);
                // The hash replaces every password cell, including a null one.
                if (cell.password) {
                    rowValues.append(passwordHash);
                    continue;
                }
                if (!text) {
                    rowValues.append(QVariant());
                    continue;
                }
                bool integer = false;
                const qlonglong number = text->trimmed().toLongLong(&integer);
                // Non-integer text in an offset column passes through unchanged.
                if (cell.offset && integer) {
                    rowValues.append(number + *cell.offset);
                } else if (cell.boolean) {
                    const QString word = text->trimmed().toLower();
                    if (word == QLatin1String("true"))
                        rowValues.append(qlonglong(1));
                    else if (word == QLatin1String("false"))
                        rowValues.append(qlonglong(0));
                    else if (integer)
                        rowValues.append(number);
                    else
                        rowValues.append(*text);
                } else {
                    rowValues.append(*text);
                }
            }
            // Only non-null emails are collected.
            if (emailIndex >= 0 && row.at(emailIndex))
                identifiers.append(*row.at(emailIndex));
            values.append(std::move(rowValues));
        }

        // One statement per row count: the full chunks share one, the last chunk has its own.
        const QString head = QStringLiteral("INSERT INTO ") + m_client.quote(name) + QStringLiteral(" (")
            + columnNames.join(QStringLiteral(", ")) + QStringLiteral(") ")
            + (kind == DbType::postgres && key && key->autoIncrement && table.columns.contains(key)
                    ? QStringLiteral("OVERRIDING SYSTEM VALUE ")
                    : QString())
            + QStringLiteral("VALUES ");
        // width is the same for every row, because cleaned gave each kept row exactly one cell per
        // kept column.
        const int width = int(table.columns.size());
        const int perStatement = rowsPerStatement(width);
        qsizetype preparedSize = -1;
        for (qsizetype start = 0; start < values.size(); start += perStatement) {
            // Example: 120 rows at 50 per statement give chunks of 50, 50 and 20.
            const int rows = int(std::min<qsizetype>(perStatement, values.size() - start));
            QVariantList run;
            run.reserve(qsizetype(rows) * width);
            for (qsizetype r = start; r < start + rows; ++r)
                run.append(values.at(r));
            // A run's size changes only on the short last chunk. With 120 rows, the first chunk
            // prepares a statement, the second adds a run to it, and the third gets a new
            // statement.
            if (run.size() != preparedSize) {
                preparedSize = run.size();
                QString sql = head;
                int position = 0;
                for (int r = 0; r < rows; ++r) {
                    sql += r == 0 ? QStringLiteral("(") : QStringLiteral(", (");
                    for (int c = 0; c < width; ++c) {
                        if (c > 0)
                            sql += QStringLiteral(", ");
                        // Markers keep counting across rows, so with width 3 the second row uses
                        // markers 4 to 6. The client supplies each marker's spelling for its
                        // server.
                        sql += m_client.placeholder(++position);
                    }
                    sql += QLatin1Char(')');
                }
                statements.append(BoundStatement { sql, {} });
            }
            statements.last().runs.append(std::move(run));
        }

        // Rows inserted with their own ids leave an identity or serial sequence behind them.
        if (kind == DbType::postgres && ownOffset != offsets.constEnd()) {
            // A found ownOffset means seededAutoKey returned this key, so key is non-null here.
            // setval moves the sequence to the new maximum, so the next generated id follows the
            // seeded ones. The table name is passed quoted because pg_get_serial_sequence reads
            // its first argument as an identifier that may be quoted.
            const QString sql = QStringLiteral("SELECT setval(pg_get_serial_sequence($1, $2), (SELECT MAX(")
                + m_client.quote(key->name) + QStringLiteral(") FROM ") + m_client.quote(name)
                + QStringLiteral("))");
            statements.append(BoundStatement { sql, { QVariantList { m_client.quote(name), key->name } } });
        }
        // counts sums by name, so a table seeded twice adds both row counts.
        counts[name] += int(table.rows.size());
    }

    SeedOutcome outcome;
    outcome.result = co_await m_client.runStatements(std::move(statements), true);
    // Counts and accounts are reported only on success; after a failed run they stay empty.
    if (outcome.result.ok()) {
        outcome.counts = std::move(counts);
        outcome.accounts = std::move(identifiers);
    }
    co_return outcome;
}

} // namespace Velmora
