/*
 * Wraps libpq for the rest of the database layer. PgConnection::open builds a keyword-parameter
 * connection and turns libpq's connection message into readable sentences. exec and execParams run
 * SQL and pass the result through finishCopy, so a COPY never leaves the connection in the middle
 * of a stream. prepare and execPrepared bind QVariant values as text. PgResult owns each PGresult:
 * succeeded and errorText judge and describe it, and rows turns every cell into a QVariant typed
 * by the column's type OID. query and command are the throwing forms, raising DatabaseException
 * with the server's message.
 */
#include "services/db/pg_connection.h"

#include <QByteArray>
#include <QRegularExpression>

#include <cstring>
#include <vector>

namespace Velmora::Internal {

namespace {

// Type OIDs of the built-in types that are read as numbers or booleans.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701;

/// libpq's connection message as sentences: without the "connection to server at ... failed:"
/// prefixes and severity words, each distinct line once (a name that resolves to several
/// addresses repeats the same reason for each).
QString connectionReason(const char* message)
{
    // Static, so each pattern is compiled once; the lazy `.*?` stops at the first "failed:" on the
    // line.
    static const QRegularExpression prefix(QStringLiteral("^connection to server (?:at|on) .*? failed:\\s*"));
    static const QRegularExpression severity(QStringLiteral("^(?:FATAL|ERROR):\\s*"));
    QStringList sentences;
    // Example: the line `connection to server at "db", port 5432 failed: FATAL:  password
    // authentication failed for user "app"` becomes `Password authentication failed for user
    // "app".`
    for (QString line : QString::fromUtf8(message).split(QLatin1Char('\n'))) {
        line = line.trimmed().remove(prefix).remove(severity).trimmed();
        if (line.isEmpty())
            continue;
        // The empty check above guarantees that index 0 exists.
        line[0] = line.at(0).toUpper();
        if (!line.endsWith(QLatin1Char('.')) && !line.endsWith(QLatin1Char('?')))
            line += QLatin1Char('.');
        // Duplicates are dropped and the order of first appearance is kept.
        if (!sentences.contains(line))
            sentences.append(line);
    }
    return sentences.join(QLatin1Char(' '));
}

// Converts one cell of a text-format result. NULL becomes an invalid QVariant. Bool, integer and
// float columns become numbers when their text parses. Everything else, and any number that does
// not parse, stays a UTF-8 QString.
QVariant pgValue(const PGresult* result, int row, int column)
{
    if (PQgetisnull(result, row, column))
        return QVariant();
    const char* text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    bool ok = false;
    switch (PQftype(result, column)) {
    case kBool:
        // The text form of a boolean is "t" or "f".
        return QVariant(text[0] == 't');
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: {
        // The view is bounded by PQgetlength, not by a terminator.
        const QByteArrayView digits(text, length);
        const qlonglong value = digits.toLongLong(&ok);
        if (ok)
            return QVariant(value);
        // Signed parsing is tried first, so only text that overflows qlonglong but fits qulonglong
        // comes back unsigned. Anything else falls through to text.
        const qulonglong big = digits.toULongLong(&ok);
        if (ok)
            return QVariant(big);
        break;
    }
    case kFloat4:
    case kFloat8: {
        const double value = QByteArrayView(text, length).toDouble(&ok);
        if (ok)
            return QVariant(value);
        break; // NaN and Infinity stay text
    }
    default:
        break;
    }
    return QVariant(QString::fromUtf8(text, length));
}

} // namespace

// PgResult ----------------------------------------------------------------------------------------

bool PgResult::succeeded() const
{
    // PGRES_EMPTY_QUERY counts as success, so blank SQL is not an error. A missing result reports
    // PGRES_FATAL_ERROR through status() and fails.
    switch (status()) {
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_EMPTY_QUERY:
    case PGRES_SINGLE_TUPLE:
        return true;
    default:
        return false;
    }
}

QString PgResult::errorText() const
{
    // A null PGresult has no fields to read.
    if (!m_result)
        return QStringLiteral("The server did not answer.");
    const char* primary = PQresultErrorField(m_result.get(), PG_DIAG_MESSAGE_PRIMARY);
    // When there is no structured primary field, as with errors raised by libpq itself, it falls
    // back to the whole preformatted message.
    if (!primary)
        return QString::fromUtf8(PQresultErrorMessage(m_result.get())).trimmed();
    QString text = QString::fromUtf8(primary);
    // Each extra part goes on its own line; absent fields add nothing.
    if (const char* detail = PQresultErrorField(m_result.get(), PG_DIAG_MESSAGE_DETAIL))
        text += QLatin1Char('\n') + QString::fromUtf8(detail);
    if (const char* hint = PQresultErrorField(m_result.get(), PG_DIAG_MESSAGE_HINT))
        text += QLatin1Char('\n') + QString::fromUtf8(hint);
    return text;
}

QueryRows PgResult::rows() const
{
    QueryRows rows;
    PGresult* result = m_result.get();
    if (!result)
        return rows;
    // Column names are read once and shared by every QueryRow built below.
    const int columnCount = PQnfields(result);
    QStringList columns;
    columns.reserve(columnCount);
    for (int column = 0; column < columnCount; ++column)
        columns.append(QString::fromUtf8(PQfname(result, column)));
    const int rowCount = PQntuples(result);
    rows.reserve(rowCount);
    for (int row = 0; row < rowCount; ++row) {
        QVariantList values;
        values.reserve(columnCount);
        for (int column = 0; column < columnCount; ++column)
            values.append(pgValue(result, row, column));
        rows.append(QueryRow(columns, std::move(values)));
    }
    return rows;
}

// PgConnection ------------------------------------------------------------------------------------

PgConnection PgConnection::open(const DbSettings& settings, bool selectDb)
{
    // Keyword parameters, not a connection URI: nothing typed into a field can add options.
    const QByteArray host = settings.host.toUtf8();
    const QByteArray port = QByteArray::number(settings.port);
    const QByteArray user = settings.user.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    // "postgres" lets the server be reached before the chosen database exists.
    const QByteArray database = selectDb ? settings.database.toUtf8() : QByteArrayLiteral("postgres");
    std::vector<const char*> keywords { "host", "port", "user", "dbname", "connect_timeout",
        "client_encoding", "fallback_application_name" };
    // Values line up by index with keywords. The QByteArrays above live until PQconnectdbParams
    // returns, so these pointers stay valid for the call.
    std::vector<const char*> values { host.constData(), port.constData(), user.constData(),
        database.constData(), "15", "UTF8", "Velmora" };
    // An empty password is left out rather than sent as an empty string, so libpq's own defaults
    // for the password still apply.
    if (!password.isEmpty()) {
        keywords.push_back("password");
        values.push_back(password.constData());
    }
    // Without it libpq's own default applies: TLS whenever the server offers it.
    if (settings.requireTls) {
        keywords.push_back("sslmode");
        values.push_back("require");
    }
    // PQconnectdbParams reads both arrays up to the null keyword.
    keywords.push_back(nullptr);
    values.push_back(nullptr);

    // The final 0 leaves dbname unexpanded, so it is never parsed as a connection string. From
    // here the wrapper owns the handle, so PQfinish runs on every throw below.
    PgConnection connection(PQconnectdbParams(keywords.data(), values.data(), 0));
    PGconn* raw = connection.m_connection.get();
    // libpq returns null only when it cannot allocate the connection object.
    if (!raw)
        throw DatabaseException(
            connectionFailure(DbType::postgres, settings, QStringLiteral("Out of memory.")).toStdString());
    if (PQstatus(raw) != CONNECTION_OK) {
        const char* message = PQerrorMessage(raw);
        // With sslmode=require against a server without TLS, tlsRequiredReason replaces libpq's
        // raw text.
        const bool noTls = settings.requireTls && std::strstr(message, "server does not support SSL");
        throw DatabaseException(connectionFailure(
            DbType::postgres, settings, noTls ? tlsRequiredReason() : connectionReason(message))
                                    .toStdString());
    }
    // Notices ("table does not exist, skipping") are not errors; keep them off the console.
    PQsetNoticeProcessor(
        raw, [](void*, const char*) {}, nullptr);
    return connection;
}

// A result that is not a COPY is returned unchanged. For a COPY, it closes the stream and then
// drains every pending result with PQgetResult until null, which libpq needs before the next
// command. The last drained result replaces the original.
PgResult PgConnection::finishCopy(PgResult result)
{
    PGconn* raw = m_connection.get();
    const ExecStatusType status = result.status();
    if (status != PGRES_COPY_IN && status != PGRES_COPY_OUT && status != PGRES_COPY_BOTH)
        return result;
    // COPY from or to the client has no data to exchange here: end the stream and report it.
    if (status == PGRES_COPY_IN || status == PGRES_COPY_BOTH) {
        // Passing an error message makes the server fail the COPY with that text, so the command
        // reports an error.
        PQputCopyEnd(raw, "COPY with the client's input is not supported here");
    } else {
        char* buffer = nullptr;
        // This is a synchronous read. It returns -1 when the stream ends and -2 on error, and both
        // end the loop. Each row buffer belongs to libpq and is freed with PQfreemem.
        while (PQgetCopyData(raw, &buffer, 0) > 0)
            PQfreemem(buffer);
    }
    PgResult last(nullptr);
    while (PGresult* next = PQgetResult(raw))
        last = PgResult(next);
    // If nothing followed, the COPY result itself is returned.
    return last.get() ? std::move(last) : std::move(result);
}

PgResult PgConnection::exec(const QString& sql)
{
    // Unlike execParams, PQexec accepts several semicolon-separated statements and returns the
    // last one's result.
    return finishCopy(PgResult(PQexec(m_connection.get(), sql.toUtf8().constData())));
}

PgResult PgConnection::execParams(const QString& sql, const QStringList& params)
{
    // The reserve keeps the vector from reallocating while pointers into its elements are
    // collected.
    std::vector<QByteArray> bytes;
    bytes.reserve(params.size());
    std::vector<const char*> values;
    for (const QString& param : params) {
        bytes.push_back(param.toUtf8());
        values.push_back(bytes.back().constData());
    }
    // Null types let the server infer each parameter's type. Null lengths and formats make every
    // value text, and the final 0 asks for text results, which pgValue expects.
    return finishCopy(PgResult(PQexecParams(m_connection.get(), sql.toUtf8().constData(), int(values.size()),
        nullptr, values.data(), nullptr, nullptr, 0)));
}

QueryRows PgConnection::query(const QString& sql, const QStringList& params)
{
    // This always goes through execParams, even without parameters.
    const PgResult result = execParams(sql, params);
    if (!result.succeeded())
        throw DatabaseException(result.errorText().toStdString());
    return result.rows();
}

PgResult PgConnection::prepare(const QByteArray& name, const QString& sql)
{
    // Parameter types are left for the server to infer from the statement.
    return PgResult(PQprepare(m_connection.get(), name.constData(), sql.toUtf8().constData(), 0, nullptr));
}

PgResult PgConnection::execPrepared(const QByteArray& name, const QVariantList& params)
{
    // Both vectors are sized up front, so each pointer in values refers to a QByteArray that no
    // later insertion moves.
    std::vector<QByteArray> bytes(size_t(params.size()));
    // A null pointer is how libpq sends SQL NULL, so entries skipped below stay NULL.
    std::vector<const char*> values(size_t(params.size()), nullptr);
    for (qsizetype i = 0; i < params.size(); ++i) {
        const QVariant& param = params.at(i);
        if (param.isNull())
            continue;
        QByteArray& text = bytes[size_t(i)];
        switch (param.typeId()) {
        case QMetaType::Bool:
            // "1" and "0" are accepted as input by both boolean and integer columns.
            text = param.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
            break;
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
            text = QByteArray::number(param.toLongLong());
            break;
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            text = QByteArray::number(param.toULongLong());
            break;
        case QMetaType::Double:
            // Seventeen significant digits round-trip any double exactly.
            text = QByteArray::number(param.toDouble(), 'g', 17);
            break;
        case QMetaType::QByteArray:
            text = param.toByteArray();
            break;
        default:
            text = param.toString().toUtf8();
            break;
        }
        values[size_t(i)] = text.constData();
    }
    return PgResult(PQexecPrepared(
        m_connection.get(), name.constData(), int(values.size()), values.data(), nullptr, nullptr, 0));
}

bool PgConnection::lost() const
{
    return PQstatus(m_connection.get()) == CONNECTION_BAD;
}

QString PgConnection::failureText(const PgResult& result) const
{
    // A server-side error carries a primary field, and that message is preferred.
    if (result.get() && PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY))
        return result.errorText();
    // simplified folds libpq's multi-line message onto one line.
    const QString reason = QString::fromUtf8(PQerrorMessage(m_connection.get())).simplified();
    if (lost())
        return QStringLiteral("The connection to the server was lost")
            + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
    // With no connection message either, it falls back to the result's own text, which is "The
    // server did not answer." for a null result.
    return reason.isEmpty() ? result.errorText() : reason;
}

void PgConnection::command(const QString& sql)
{
    const PgResult result = exec(sql);
    if (!result.succeeded())
        throw DatabaseException(result.errorText().toStdString());
}

} // namespace Velmora::Internal
