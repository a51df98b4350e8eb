/*
 * Wraps MariaDB Connector/C handles for one operation at a time. open configures a fresh handle,
 * connects it and, when TLS is required, tries again without the certificate check if only that
 * check failed. run, command and query send text statements, while the parameter query, prepare
 * and execute use server-side prepared statements. Every path reads and frees whatever a statement
 * answers, so the same connection can take the next statement. mysqlValue turns each returned text
 * value into a QVariant typed by its column.
 */
#include "services/db/mysql_connection.h"

#include <QByteArray>

#include <climits>
#include <errmsg.h>
#include <mutex>
#include <mysqld_error.h>
#include <utility>
#include <vector>

namespace Velmora::Internal {

namespace {

// Used as the connect time-out option and quoted in the time-out message.
constexpr unsigned int kConnectTimeoutSeconds = 15;
// 16 × 1024 × 1024 = 16,777,216 bytes. This is both the packet size asked of the library and the
// size at which run refuses a statement.
constexpr unsigned long kMaxPacket = 16ul * 1024 * 1024;

void initialiseLibrary()
{
    // The library's global state must be set up once before threads open connections.
    static std::once_flag once;
    // call_once runs mysql_library_init exactly once, even when several threads open connections
    // at the same time.
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

using Result = std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)>;
using Statement = std::unique_ptr<MYSQL_STMT, decltype(&mysql_stmt_close)>;

QString timedOut()
{
    // With the 15-second constant this reads "The server did not answer within 15 seconds."
    return QStringLiteral("The server did not answer within %1 seconds.").arg(kConnectTimeoutSeconds);
}

/// The library's connection messages made plain where they are cryptic.
QString connectionReason(MYSQL* connection, const DbSettings& settings)
{
    const unsigned int code = mysql_errno(connection);
    const QString message = QString::fromUtf8(mysql_error(connection));
    switch (code) {
    case CR_UNKNOWN_HOST:
        return QStringLiteral("The host name \"%1\" could not be found.").arg(settings.host);
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
        // With a connect time-out the library reports a refusal as "in progress" (115).
        if (message.endsWith(QLatin1String("(111)")) || message.endsWith(QLatin1String("(115)")))
            return QStringLiteral("The connection was refused. Is the server running on that host and "
                                  "accepting TCP/IP connections?");
        // A message ending in "(110)" is reported with the same time-out sentence as timedOut.
        if (message.endsWith(QLatin1String("(110)")))
            return timedOut();
        return message;
    case CR_SERVER_LOST:
        // A lost connection whose message carries "system error: 110" is also reported as a
        // time-out, and any other lost connection gives the library's text.
        if (message.contains(QLatin1String("system error: 110")))
            return timedOut();
        return message;
    default:
        return message;
    }
}

bool isInteger(enum_field_types type)
{
    switch (type) {
    // YEAR is counted among the integers, so a YEAR value comes back as a number rather than text.
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
        return true;
    default:
        return false;
    }
}

/// One value of a text-protocol row, typed by its column. Blobs and binary strings are text.
QVariant mysqlValue(const MYSQL_FIELD& field, const char* data, unsigned long length)
{
    // A null data pointer is SQL NULL and gives an invalid QVariant.
    if (!data)
        return QVariant();
    const QByteArrayView bytes(data, qsizetype(length));
    bool ok = false;
    if (isInteger(field.type)) {
        if (field.flags & UNSIGNED_FLAG) {
            const qulonglong value = bytes.toULongLong(&ok);
            if (ok)
                return value <= qulonglong(LLONG_MAX) ? QVariant(qlonglong(value)) : QVariant(value);
        } else {
            const qlonglong value = bytes.toLongLong(&ok);
            if (ok)
                return QVariant(value);
        }
    } else if (field.type == MYSQL_TYPE_FLOAT || field.type == MYSQL_TYPE_DOUBLE) {
        // If parsing fails, the value falls through and is returned as text.
        const double value = bytes.toDouble(&ok);
        if (ok)
            return QVariant(value);
    } else if (field.type == MYSQL_TYPE_BIT && length <= 8) {
        qulonglong value = 0;
        for (const char byte : bytes)
            value = (value << 8) | static_cast<unsigned char>(byte);
        return QVariant(qlonglong(value));
    }
    // DECIMAL, dates, strings, blobs and any value that failed to parse all end up here as UTF-8
    // text.
    return QVariant(QString::fromUtf8(bytes.data(), bytes.size()));
}

QStringList columnNames(const MYSQL_FIELD* fields, unsigned int count)
{
    QStringList columns;
    columns.reserve(count);
    for (unsigned int i = 0; i < count; ++i)
        columns.append(QString::fromUtf8(fields[i].name, qsizetype(fields[i].name_length)));
    return columns;
}

QString megabytes(qint64 bytes)
{
    // Bytes to MiB with one decimal. For example, 16,777,216 gives "16.0".
    return QString::number(double(bytes) / (1024 * 1024), 'f', 1);
}

QString statementError(MYSQL_STMT* statement)
{
    return QString::fromUtf8(mysql_stmt_error(statement));
}

} // namespace

MySqlConnection MySqlConnection::open(const DbSettings& settings, bool selectDb)
{
    initialiseLibrary();
    const QByteArray host = settings.host.toUtf8();
    const QByteArray user = settings.user.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    const QByteArray database = settings.database.toUtf8();
    // An empty database name connects without a default database, even when selectDb is set.
    const bool withDatabase = selectDb && !database.isEmpty();
    // Every connection failure is thrown with the sentence connectionFailure builds from the host,
    // port and the given reason.
    const auto failure = [&settings](const QString& reason) {
        return DatabaseException(connectionFailure(DbType::mysql, settings, reason).toStdString());
    };

    // One attempt on a new handle; false when mysql_real_connect failed (the handle tells why).
    const auto attempt = [&](bool verifyCertificate) {
        // The handle is owned from the start, so it is closed on every exit, including the throw
        // just below.
        MySqlConnection connection(mysql_init(nullptr));
        MYSQL* raw = connection.m_connection.get();
        // mysql_init gives null only when it cannot allocate the handle.
        if (!raw)
            throw failure(QStringLiteral("Out of memory."));
        const unsigned int timeout = kConnectTimeoutSeconds;
        const unsigned int protocol = MYSQL_PROTOCOL_TCP; // "localhost" means the host and port, not a socket
        const unsigned long maxPacket = kMaxPacket;
        const unsigned int localInfile = 0; // the server may not ask for the studio's files
        // With this library "enforce" uses TLS whenever the server offers it and goes on in the
        // clear when it does not; only with the certificate check is a server without TLS refused.
        const my_bool useTls = 1;
        const my_bool verify = verifyCertificate ? 1 : 0;
        mysql_options(raw, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
        mysql_options(raw, MYSQL_OPT_PROTOCOL, &protocol);
        mysql_options(raw, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        mysql_options(raw, MYSQL_OPT_MAX_ALLOWED_PACKET, &maxPacket);
        mysql_options(raw, MYSQL_OPT_LOCAL_INFILE, &localInfile);
        mysql_optionsv(raw, MYSQL_OPT_SSL_ENFORCE, &useTls);
        mysql_optionsv(raw, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
        // An empty password is passed as null. CLIENT_MULTI_RESULTS lets a procedure call answer
        // with several result sets, which run and query then drain.
        const bool connected = mysql_real_connect(raw, host.constData(), user.constData(),
                                   password.isEmpty() ? nullptr : password.constData(),
                                   withDatabase ? database.constData() : nullptr,
                                   static_cast<unsigned int>(settings.port), nullptr, CLIENT_MULTI_RESULTS)
            != nullptr;
        // The handle is returned even after a failed connect, so the caller can read mysql_errno
        // and mysql_error from it.
        return std::pair { std::move(connection), connected };
    };

    if (!settings.requireTls) {
        // Without a TLS requirement there is one attempt, without the certificate check.
        auto [connection, connected] = attempt(false);
        if (!connected)
            throw failure(connectionReason(connection.m_connection.get(), settings));
        return std::move(connection);
    }

    // Checking the certificate makes the library refuse a server without TLS at its greeting,
    // before any of the login is sent.
    auto [connection, connected] = attempt(true);
    if (!connected) {
        MYSQL* raw = connection.m_connection.get();
        unsigned long capabilities = 0;
        // The server's capabilities stay 0 when no greeting was received, for example when the
        // host was unreachable.
        mariadb_get_infov(raw, MARIADB_CONNECTION_SERVER_CAPABILITIES, &capabilities);
        // The server answered but does not offer TLS, so it is refused with the TLS-required
        // reason.
        if (capabilities != 0 && !(capabilities & CLIENT_SSL))
            throw failure(tlsRequiredReason());
        // Only a TLS error on a server that offers TLS earns the second attempt. Every other
        // failure is reported as it is.
        if (capabilities == 0 || mysql_errno(raw) != CR_SSL_CONNECTION_ERROR)
            throw failure(connectionReason(raw, settings));
        // The server offers TLS with a certificate that cannot be checked here (self-signed, or
        // made out to another name): encrypted is what is required, so connect without the check.
        auto [encrypted, connectedAgain] = attempt(false);
        if (!connectedAgain)
            throw failure(connectionReason(encrypted.m_connection.get(), settings));
        // Move-assigning closes the failed handle and keeps the new one.
        connection = std::move(encrypted);
    }
    // Both requireTls paths end here: a connection without a negotiated cipher is not encrypted
    // and is refused.
    if (!mysql_get_ssl_cipher(connection.m_connection.get()))
        throw failure(tlsRequiredReason());
    return std::move(connection);
}

bool MySqlConnection::lost() const
{
    // A killed session answers the statement with 1927 and then resets the socket, which reaches a
    // TLS connection as a TLS error.
    switch (mysql_errno(m_connection.get())) {
    // CR_SERVER_GONE_ERROR, CR_SERVER_LOST, CR_SERVER_LOST_EXTENDED, CR_SSL_CONNECTION_ERROR and
    // ER_CONNECTION_KILLED count as a lost connection. Every other code gives false.
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case CR_SSL_CONNECTION_ERROR:
    case ER_CONNECTION_KILLED:
        return true;
    default:
        return false;
    }
}

QString MySqlConnection::error() const
{
    return QString::fromUtf8(mysql_error(m_connection.get()));
}

std::optional<QString> MySqlConnection::run(const QString& sql)
{
    MYSQL* raw = m_connection.get();
    // The size check below is made on the UTF-8 bytes that are sent, not on the QString's length.
    const QByteArray bytes = sql.toUtf8();
    // A statement past the packet limit would make the server drop the connection, and with it
    // the reason; it is refused here with one instead.
    if (qsizetype(kMaxPacket) <= bytes.size())
        return QStringLiteral("This statement is %1 MB, more than the %2 MB one MySQL statement may hold. "
                              "Split it into smaller statements.")
            .arg(megabytes(bytes.size()))
            .arg(megabytes(kMaxPacket));
    if (mysql_real_query(raw, bytes.constData(), static_cast<unsigned long>(bytes.size())) != 0) {
        // The max_allowed_packet hint is added only when the connection was lost and the statement
        // is over 1 MiB.
        if (lost() && bytes.size() > 1024 * 1024)
            return error()
                + QStringLiteral(
                    ". The statement (%1 MB) may be larger than the server's max_allowed_packet setting.")
                      .arg(megabytes(bytes.size()));
        return error();
    }
    // Drop every answer (a SELECT or a procedure's result sets) so the connection stays usable.
    for (;;) {
        Result result(mysql_store_result(raw), &mysql_free_result);
        // A null result with a field count of 0 is a statement without rows, such as an UPDATE. A
        // non-zero field count means reading the rows failed.
        if (!result && mysql_field_count(raw) != 0)
            return error();
        // mysql_next_result gives 0 when another result follows, -1 when there are no more, and a
        // positive value on error.
        const int next = mysql_next_result(raw);
        if (next > 0)
            return error();
        if (next < 0)
            return std::nullopt;
    }
}

void MySqlConnection::command(const QString& sql)
{
    // The error text from run, including the size refusal, becomes the exception message.
    if (const auto failure = run(sql))
        throw DatabaseException(failure->toStdString());
}

QueryRows MySqlConnection::query(const QString& sql)
{
    MYSQL* raw = m_connection.get();
    const QByteArray bytes = sql.toUtf8();
    if (mysql_real_query(raw, bytes.constData(), static_cast<unsigned long>(bytes.size())) != 0)
        throw DatabaseException(error().toStdString());
    Result result(mysql_store_result(raw), &mysql_free_result);
    QueryRows rows;
    // No result and a field count of 0 means the statement answers no rows, and an empty list is
    // returned.
    if (!result) {
        if (mysql_field_count(raw) != 0)
            throw DatabaseException(error().toStdString());
    } else {
        const unsigned int count = mysql_num_fields(result.get());
        const MYSQL_FIELD* fields = mysql_fetch_fields(result.get());
        const QStringList columns = columnNames(fields, count);
        rows.reserve(qsizetype(mysql_num_rows(result.get())));
        // Each row's values are typed by their field through mysqlValue. A NULL column arrives as
        // a null pointer and becomes an invalid QVariant.
        while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
            const unsigned long* lengths = mysql_fetch_lengths(result.get());
            QVariantList values;
            values.reserve(count);
            for (unsigned int i = 0; i < count; ++i)
                values.append(mysqlValue(fields[i], row[i], lengths[i]));
            rows.append(QueryRow(columns, std::move(values)));
        }
    }
    // A statement may leave further answers (a procedure call); they are not wanted.
    result.reset();
    while (mysql_next_result(raw) == 0) {
        Result extra(mysql_store_result(raw), &mysql_free_result);
    }
    return rows;
}

QueryRows MySqlConnection::query(const QString& sql, const QStringList& params)
{
    Statement statement(mysql_stmt_init(m_connection.get()), &mysql_stmt_close);
    if (!statement)
        throw DatabaseException(error().toStdString());
    MYSQL_STMT* stmt = statement.get();
    const QByteArray bytes = sql.toUtf8();
    if (mysql_stmt_prepare(stmt, bytes.constData(), static_cast<unsigned long>(bytes.size())) != 0)
        throw DatabaseException(statementError(stmt).toStdString());

    std::vector<QByteArray> paramBytes;
    // The vector is reserved up front, so push_back never reallocates it and the bind.buffer
    // pointers into earlier elements stay valid.
    paramBytes.reserve(params.size());
    std::vector<MYSQL_BIND> paramBinds(params.size());
    for (qsizetype i = 0; i < params.size(); ++i) {
        paramBytes.push_back(params.at(i).toUtf8());
        MYSQL_BIND& bind = paramBinds[size_t(i)];
        bind = MYSQL_BIND {};
        bind.buffer_type = MYSQL_TYPE_STRING;
        bind.buffer = paramBytes.back().data();
        bind.buffer_length = static_cast<unsigned long>(paramBytes.back().size());
    }
    // Parameters are bound only when there are any, so a statement without "?" markers skips the
    // bind call.
    if (!paramBinds.empty() && mysql_stmt_bind_param(stmt, paramBinds.data()))
        throw DatabaseException(statementError(stmt).toStdString());

    my_bool updateMaxLength = 1;
    // With this attribute, mysql_stmt_store_result fills each field's max_length, which then sizes
    // the result buffers below.
    mysql_stmt_attr_set(stmt, STMT_ATTR_UPDATE_MAX_LENGTH, &updateMaxLength);
    if (mysql_stmt_execute(stmt) != 0)
        throw DatabaseException(statementError(stmt).toStdString());
    Result meta(mysql_stmt_result_metadata(stmt), &mysql_free_result);
    // No metadata means the statement answers no result set, and an empty list is returned.
    if (!meta)
        return {};
    if (mysql_stmt_store_result(stmt) != 0)
        throw DatabaseException(statementError(stmt).toStdString());

    // Every column is fetched as text; a value longer than its buffer is fetched again whole.
    const unsigned int count = mysql_num_fields(meta.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta.get());
    const QStringList columns = columnNames(fields, count);
    std::vector<QByteArray> buffers(count);
    std::vector<unsigned long> lengths(count);
    std::vector<my_bool> nulls(count), truncated(count);
    std::vector<MYSQL_BIND> binds(count);
    for (unsigned int i = 0; i < count; ++i) {
        // Each buffer holds the longest value, but at least 64 bytes, plus one. For example,
        // max_length 10 gives 65 bytes and max_length 200 gives 201.
        buffers[i].resize(qsizetype(std::max<unsigned long>(fields[i].max_length, 64) + 1));
        MYSQL_BIND& bind = binds[i];
        bind = MYSQL_BIND {};
        bind.buffer_type = MYSQL_TYPE_STRING;
        bind.buffer = buffers[i].data();
        bind.buffer_length = static_cast<unsigned long>(buffers[i].size());
        bind.length = &lengths[i];
        bind.is_null = &nulls[i];
        bind.error = &truncated[i];
    }
    if (mysql_stmt_bind_result(stmt, binds.data()))
        throw DatabaseException(statementError(stmt).toStdString());

    QueryRows rows;
    for (;;) {
        // MYSQL_DATA_TRUNCATED is not treated as an error. Truncated columns are found per column
        // by the length check below.
        const int status = mysql_stmt_fetch(stmt);
        if (status == MYSQL_NO_DATA)
            break;
        if (status == 1)
            throw DatabaseException(statementError(stmt).toStdString());
        QVariantList values;
        values.reserve(count);
        for (unsigned int i = 0; i < count; ++i) {
            if (nulls[i]) {
                values.append(QVariant());
                continue;
            }
            // The reported length is the full value length. A value shorter than the buffer
            // fitted, and one that reaches it was cut off.
            if (lengths[i] < binds[i].buffer_length) {
                values.append(mysqlValue(fields[i], buffers[i].constData(), lengths[i]));
                continue;
            }
            // The truncated column is fetched again from offset 0 into a buffer one byte longer
            // than its full length.
            QByteArray whole(qsizetype(lengths[i]) + 1, Qt::Uninitialized);
            unsigned long wholeLength = 0;
            MYSQL_BIND bind {};
            bind.buffer_type = MYSQL_TYPE_STRING;
            bind.buffer = whole.data();
            bind.buffer_length = static_cast<unsigned long>(whole.size());
            bind.length = &wholeLength;
            if (mysql_stmt_fetch_column(stmt, &bind, i, 0) != 0)
                throw DatabaseException(statementError(stmt).toStdString());
            values.append(mysqlValue(fields[i], whole.constData(), wholeLength));
        }
        rows.append(QueryRow(columns, std::move(values)));
    }
    return rows;
}

MySqlConnection::Prepared MySqlConnection::prepare(const QString& sql, std::optional<QString>& error)
{
    // A shared_ptr with mysql_stmt_close as its deleter, so the statement is closed when the last
    // holder lets go of it.
    Prepared statement(mysql_stmt_init(m_connection.get()), &mysql_stmt_close);
    if (!statement) {
        // this->error() is used because `error` here is the parameter. It reads the connection's
        // message when no statement handle could be made.
        error = this->error();
        return nullptr;
    }
    const QByteArray bytes = sql.toUtf8();
    if (mysql_stmt_prepare(statement.get(), bytes.constData(), static_cast<unsigned long>(bytes.size()))
        != 0) {
        error = statementError(statement.get());
        return nullptr;
    }
    return statement;
}

std::optional<QString> MySqlConnection::execute(MYSQL_STMT* statement, const QVariantList& params)
{
    // The marker count must match the number of values. For example, 2 markers with 3 values
    // return the message and nothing is executed.
    if (mysql_stmt_param_count(statement) != static_cast<unsigned long>(params.size()))
        return QStringLiteral("The statement has %1 parameter markers but was given %2 values.")
            .arg(mysql_stmt_param_count(statement))
            .arg(params.size());
    const size_t count = size_t(params.size());
    // All per-value storage is sized before binding and never resized, so each bind.buffer keeps
    // pointing into it until the statement has executed.
    std::vector<MYSQL_BIND> binds(count);
    std::vector<QByteArray> texts(count);
    std::vector<long long> integers(count);
    std::vector<double> doubles(count);
    for (size_t i = 0; i < count; ++i) {
        const QVariant& param = params.at(qsizetype(i));
        MYSQL_BIND& bind = binds[i];
        bind = MYSQL_BIND {};
        // A null QVariant is bound as MYSQL_TYPE_NULL and needs no buffer.
        if (param.isNull()) {
            bind.buffer_type = MYSQL_TYPE_NULL;
            continue;
        }
        switch (param.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
            // Booleans become 0 or 1 and go out as 64-bit integers, like the signed types.
            integers[i] = param.toLongLong();
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = &integers[i];
            break;
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            // The unsigned value is kept bit for bit in a long long, and is_unsigned tells the
            // server to read it as unsigned.
            integers[i] = static_cast<long long>(param.toULongLong());
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = &integers[i];
            bind.is_unsigned = 1;
            break;
        case QMetaType::Double:
            doubles[i] = param.toDouble();
            bind.buffer_type = MYSQL_TYPE_DOUBLE;
            bind.buffer = &doubles[i];
            break;
        case QMetaType::QByteArray:
            texts[i] = param.toByteArray();
            bind.buffer_type = MYSQL_TYPE_BLOB;
            bind.buffer = texts[i].data();
            bind.buffer_length = static_cast<unsigned long>(texts[i].size());
            break;
        default:
            // Strings and every other type (dates, for example) are sent as their QVariant text in
            // UTF-8.
            texts[i] = param.toString().toUtf8();
            bind.buffer_type = MYSQL_TYPE_STRING;
            bind.buffer = texts[i].data();
            bind.buffer_length = static_cast<unsigned long>(texts[i].size());
            break;
        }
    }
    // Values are bound only when there are any, matching the count checked above.
    if (count > 0 && mysql_stmt_bind_param(statement, binds.data()))
        return statementError(statement);
    if (mysql_stmt_execute(statement) != 0)
        return statementError(statement);
    // An answer (a SELECT) is read and dropped so the connection stays usable.
    if (mysql_stmt_field_count(statement) > 0) {
        // The answer must be read before it is freed. Only then can the connection take the next
        // statement.
        if (mysql_stmt_store_result(statement) != 0)
            return statementError(statement);
        mysql_stmt_free_result(statement);
    }
    return std::nullopt;
}

} // namespace Velmora::Internal
