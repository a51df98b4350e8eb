/*
 * Screens the raw bytes of each TCP connection before the HTTP server parses them.
 * GuardedTcpServer puts a ConnectionGuard child on every accepted socket. The guard's beforeServer
 * counts each newly arrived byte once, using the unread count that afterServer records; it skips
 * body bytes by count and gathers head bytes until the blank line, when checkHead judges the
 * framing. A refusal goes through reject, which writes its own JSON answer, rewires readyRead to
 * drain, half-closes once the answer has left, and aborts after the linger time or too many
 * drained bytes. The idle timer runs only while no request is in flight.
 */
#include "service/connection_guard.h"

#include "core/json.h"
#include "service/http_types.h"

#include <QTcpSocket>

#include <algorithm>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

using namespace std::chrono_literals;

namespace Velmora::Service {

namespace {

/// After a refusal the client may go on sending the body it announced; it is read and thrown
/// away for a while so the client gets to read the answer before the connection closes.
constexpr auto kLingerTime = 5s;
// Once more than this many bytes have been drained after a refusal, the connection is aborted
// rather than read further.
constexpr qint64 kMaxDrainBytes = 64 * 1024 * 1024;

// The characters skipped between requests; form feed is not among them.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v';
}

/// The end of the head (just past its blank line) in `buffer`, searching from `from`; -1 when
/// the blank line has not arrived yet. Both CRLF and bare LF line ends count.
qsizetype headEnd(const QByteArray& buffer, qsizetype from)
{
    // from may be negative (feed passes before - 2), hence the clamp. Each LF is tested for a
    // following LF or CRLF. Example: in "GET / HTTP/1.1\r\n\r\n" the LF at index 15 is followed by
    // CRLF at 16 and 17, so the result is 18, the full size.
    for (qsizetype i = qMax<qsizetype>(from, 0); i < buffer.size(); ++i) {
        if (buffer.at(i) != '\n')
            continue;
        if (i + 1 < buffer.size() && buffer.at(i + 1) == '\n')
            return i + 2;
        if (i + 2 < buffer.size() && buffer.at(i + 1) == '\r' && buffer.at(i + 2) == '\n')
            return i + 3;
    }
    return -1;
}

// A complete HTTP/1.1 response with a JSON failure body and Connection: close, written straight to
// the socket because the HTTP server reads nothing more from this connection.
QByteArray rawAnswer(int status, const QString& message)
{
    const QByteArray body = dumpJson(Json { { "success", false }, { "message", toStd(message) } });
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status)
        + "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

RequestHead parseRequestHead(QByteArrayView head)
{
    RequestHead result;
    // Splits on LF and chops a trailing CR, so both line ends work; the empty line left by the
    // blank line has no colon and is skipped below.
    const QList<QByteArrayView> lines = [&] {
        QList<QByteArrayView> out;
        qsizetype start = 0;
        while (start < head.size()) {
            qsizetype end = head.indexOf('\n', start);
            if (end < 0)
                end = head.size();
            QByteArrayView line = head.sliced(start, end - start);
            if (line.endsWith('\r'))
                line.chop(1);
            out.append(line);
            start = end + 1;
        }
        return out;
    }();
    if (lines.isEmpty())
        return result;

    // simplified() folds runs of spaces and tabs, so "GET  /  HTTP/1.1" still splits into three
    // parts.
    const QList<QByteArray> requestLine = lines.first().toByteArray().simplified().split(' ');
    result.method = requestLine.value(0);
    result.target = requestLine.value(1);
    // method, target and a version of the form HTTP/x.y, as the HTTP server reads them
    const QByteArray version = requestLine.value(2);
    // The version must be exactly eight characters, start with "HTTP/" and have a dot at index 6:
    // "HTTP/1.1" passes, "HTTP/1.10" does not.
    result.requestLineValid = requestLine.size() == 3 && !result.method.isEmpty() && !result.target.isEmpty()
        && version.size() == 8 && version.startsWith("HTTP/") && version.at(6) == '.';

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or beginning with one, are ignored.
        if (colon <= 0)
            continue;
        const QByteArrayView name = line.first(colon).trimmed();
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            // Only plain decimal digits count; a sign, inner spaces or a comma-separated list make
            // the length invalid.
            const bool digits = !value.isEmpty()
                && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (!digits) {
                result.lengthInvalid = true;
                continue;
            }
            // Leading zeros are stripped first, so "00012" reads as 12 and "000" keeps one "0".
            // More than 18 significant digits might not fit a qint64, so such a value is marked
            // too large instead.
            QByteArrayView significant = value;
            while (significant.size() > 1 && significant.front() == '0')
                significant = significant.sliced(1);
            if (significant.size() > 18) {
                result.lengthTooLarge = true;
                continue;
            }
            const qint64 length = significant.toLongLong();
            // Repeated Content-Length headers are accepted when equal; differing values mark the
            // length invalid, and the last value is kept.
            if (result.contentLength && *result.contentLength != length)
                result.lengthInvalid = true;
            result.contentLength = length;
        } else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
            // Any value other than empty or "identity" sets the flag, so chunked and every other
            // coding count.
            if (!value.isEmpty() && value.compare("identity", Qt::CaseInsensitive) != 0)
                result.hasTransferEncoding = true;
        }
    }
    return result;
}

// The guard is a child of the socket and dies with it. Its readyRead slot is connected here, so it
// runs before the HTTP server's. The idle timer starts at once, so a connection that never sends
// anything is closed after idleTimeout.
ConnectionGuard::ConnectionGuard(QTcpSocket* socket, const HttpLimits& limits, RejectLog log)
    : QObject(socket)
    , m_socket(socket)
    , m_limits(limits)
    , m_log(std::move(log))
{
    connect(m_socket, &QIODevice::readyRead, this, &ConnectionGuard::beforeServer);
    m_idle.setSingleShot(true);
    m_idle.setInterval(m_limits.idleTimeout);
    connect(&m_idle, &QTimer::timeout, this, &ConnectionGuard::idleTimedOut);
    m_idle.start();
    m_linger.setSingleShot(true);
    m_linger.setInterval(kLingerTime);
    // When the linger time after a refusal ends, the socket is aborted whatever is still arriving.
    connect(&m_linger, &QTimer::timeout, this, [this] { m_socket->abort(); });
}

void ConnectionGuard::followHttpServer()
{
    // Only the first call connects afterServer; a later one would connect it twice.
    if (std::exchange(m_following, true))
        return;
    connect(m_socket, &QIODevice::readyRead, this, &ConnectionGuard::afterServer);
}

ConnectionGuard* ConnectionGuard::of(QTcpSocket* socket)
{
    // Only direct children are searched, which is where the constructor puts the guard.
    return socket ? socket->findChild<ConnectionGuard*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void ConnectionGuard::requestStarted()
{
    ++m_inFlight;
    m_idle.stop();
}

void ConnectionGuard::requestFinished()
{
    // An unmatched finish does not push the count below zero; idle timing restarts only when the
    // last request ends on a connection that was not refused.
    if (m_inFlight > 0)
        --m_inFlight;
    if (m_inFlight == 0 && m_phase != Phase::Rejected)
        m_idle.start();
}

void ConnectionGuard::beforeServer()
{
    // Bytes available now, minus what the server left unread after its last read, are the bytes
    // new since then. Example: 100 were left unread and 150 are available, so 50 are fresh and
    // only the last 50 peeked bytes are fed.
    const qint64 available = m_socket->bytesAvailable();
    const qint64 fresh = available - m_unreadAfterServer;
    m_unreadAfterServer = available;
    if (fresh <= 0)
        return;
    // Fresh bytes restart the idle timer unless a request is in flight.
    if (!busy())
        m_idle.start();
    // Inside a body only the count matters; no bytes are copied.
    if (m_phase == Phase::Body && fresh <= m_bodyLeft) {
        m_bodyLeft -= fresh;
        if (m_bodyLeft == 0)
            m_phase = Phase::Head;
        return;
    }
    // Reached when the fresh bytes belong to a head or run past the end of the current body; feed
    // handles both. peek leaves the bytes for the HTTP server to read.
    const QByteArray bytes = m_socket->peek(available);
    feed(QByteArrayView(bytes).last(qMin<qsizetype>(fresh, bytes.size())));
}

void ConnectionGuard::afterServer()
{
    // What the server left unread is remembered so that the next beforeServer does not count it
    // again; a closed socket leaves nothing.
    m_unreadAfterServer = m_socket->isOpen() ? m_socket->bytesAvailable() : 0;
}

void ConnectionGuard::feed(QByteArrayView fresh)
{
    // Loops because one chunk can finish a body, hold a whole head and start the next body.
    while (!fresh.isEmpty() && m_phase != Phase::Rejected) {
        if (m_phase == Phase::Body) {
            const qint64 taken = qMin<qint64>(m_bodyLeft, fresh.size());
            m_bodyLeft -= taken;
            fresh = fresh.sliced(taken);
            if (m_bodyLeft == 0)
                m_phase = Phase::Head;
            continue;
        }
        if (m_head.isEmpty()) {
            // Blank lines between requests are skipped, as the HTTP server does.
            while (!fresh.isEmpty() && isSpace(fresh.front()))
                fresh = fresh.sliced(1);
            if (fresh.isEmpty())
                break;
        }
        const qsizetype before = m_head.size();
        // room allows one byte beyond maxHeadBytes, so a head that fills the limit without its
        // blank line shows up as too large instead of waiting. Example: with a 65536-byte limit
        // and 65530 bytes held, room is 7.
        const qsizetype room = qsizetype(m_limits.maxHeadBytes) + 1 - before;
        m_head.append(fresh.first(qMin(fresh.size(), room)));
        // The HTTP server drops a connection whose request line it cannot read without a word;
        // the guard answers it first.
        if (const qsizetype lineEnd = m_head.indexOf('\n'); lineEnd >= 0 && lineEnd >= before) {
            // lineEnd >= before means the first LF arrived in this chunk, so the request line is
            // checked exactly once, as soon as it is complete.
            const RequestHead line = parseRequestHead(QByteArrayView(m_head).first(lineEnd + 1));
            m_method = line.method;
            m_target = line.target;
            if (!line.requestLineValid) {
                reject(400, QStringLiteral("The request line is not valid HTTP."));
                return;
            }
        }
        // The search starts two bytes before the new data, so a blank line split across chunks,
        // such as "\r\n" followed later by "\r\n", is still found.
        const qsizetype end = headEnd(m_head, before - 2);
        if (end < 0) {
            if (m_head.size() > m_limits.maxHeadBytes) {
                reject(431,
                    QStringLiteral("The request's header fields are larger than the limit of %1 bytes.")
                        .arg(m_limits.maxHeadBytes));
                return;
            }
            // No blank line yet and within the limit means all of fresh was appended, so this
            // empties fresh and the loop waits for more.
            fresh = fresh.sliced(qMin(fresh.size(), room));
            continue;
        }
        // Only the bytes up to the head's end are consumed; the rest of fresh goes round again as
        // body or as the next head.
        fresh = fresh.sliced(end - before);
        const QByteArray head = m_head.first(end);
        m_head.clear();
        checkHead(head);
    }
}

void ConnectionGuard::checkHead(const QByteArray& head)
{
    const RequestHead parsed = parseRequestHead(head);
    m_method = parsed.method;
    m_target = parsed.target;
    // Checked in order: transfer coding, broken length, then size; the first that applies decides
    // the status.
    if (parsed.hasTransferEncoding) {
        reject(411,
            QStringLiteral(
                "Send the request body with a Content-Length header; chunked bodies are not accepted."));
        return;
    }
    if (parsed.lengthInvalid) {
        reject(400, QStringLiteral("The Content-Length header is not valid."));
        return;
    }
    // A head without Content-Length counts as length 0.
    if (parsed.lengthTooLarge || parsed.contentLength.value_or(0) > m_limits.maxBodyBytes) {
        reject(413,
            QStringLiteral("The request body is larger than the limit of %1 bytes.")
                .arg(m_limits.maxBodyBytes));
        return;
    }
    // A zero-length body leaves the phase at Head, ready for the next request.
    m_bodyLeft = parsed.contentLength.value_or(0);
    if (m_bodyLeft > 0)
        m_phase = Phase::Body;
}

void ConnectionGuard::reject(int status, const QString& message)
{
    // The Rejected phase ends feed's loop and keeps requestFinished and idleTimedOut from touching
    // the idle timer again.
    m_phase = Phase::Rejected;
    m_idle.stop();
    // The HTTP server reads no further: everything that still comes is drained here.
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    // Every readyRead connection is removed, the HTTP server's included, so from now on only drain
    // reads.
    disconnect(m_socket, &QIODevice::readyRead, nullptr, nullptr);
    connect(m_socket, &QIODevice::readyRead, this, &ConnectionGuard::drain);
    // Each bytesWritten retries the half-close until the whole answer has left the buffer.
    connect(m_socket, &QIODevice::bytesWritten, this, &ConnectionGuard::shutdownWriting);
    m_socket->write(rawAnswer(status, message));
    if (m_log)
        m_log(m_method.isEmpty() ? QByteArray("-") : m_method, loggablePath(m_target), status);
    m_linger.start();
    // Drains at once, since bytes may already be waiting that no further readyRead would announce.
    drain();
}

void ConnectionGuard::drain()
{
    char scratch[16 * 1024];
    while (m_socket->bytesAvailable() > 0) {
        // Reads and discards in 16 KiB pieces, adding each piece to the running total.
        const qint64 read = m_socket->read(scratch, sizeof scratch);
        if (read <= 0)
            break;
        m_drained += read;
    }
    // The limit is checked after each pass, so the total can pass it by up to one pass's worth
    // before the abort.
    if (m_drained > kMaxDrainBytes)
        m_socket->abort();
}

void ConnectionGuard::shutdownWriting()
{
    // Waits until nothing is left to write, and half-closes only once; a socket without a
    // descriptor is skipped.
    if (m_writingShut || m_socket->bytesToWrite() > 0 || m_socket->socketDescriptor() < 0)
        return;
    // Half-close: the client reads the answer and the end of it, while its remaining body is
    // still drained, so it does not meet a reset before it has read the answer.
    m_writingShut = true;
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
}

void ConnectionGuard::idleTimedOut()
{
    // A connection with a request in flight, or one already refused, is left alone.
    if (busy() || m_phase == Phase::Rejected)
        return;
    // Nothing of a request has arrived, so it closes quietly; a partial head or a stalled body
    // gets a 408 instead.
    if (m_phase == Phase::Head && m_head.isEmpty()) {
        m_socket->disconnectFromHost();
        return;
    }
    reject(408, QStringLiteral("The request did not arrive in time."));
}

GuardedTcpServer::GuardedTcpServer(const HttpLimits& limits, ConnectionGuard::RejectLog log, QObject* parent)
    : QTcpServer(parent)
    , m_limits(limits)
    , m_log(std::move(log))
{ }

void GuardedTcpServer::followHttpServer()
{
    // Connected after the HTTP server's own slot, so it runs once the server has taken the
    // new connections and connected to them.
    connect(this, &QTcpServer::pendingConnectionAvailable, this, &GuardedTcpServer::attachFresh);
    // Both signals lead to attachFresh, which returns early while connections are still pending,
    // so either signal may come first.
    connect(this, &QTcpServer::newConnection, this, &GuardedTcpServer::attachFresh);
}

QList<ConnectionGuard*> GuardedTcpServer::connections() const
{
    QList<ConnectionGuard*> result;
    // m_all holds QPointers, so guards deleted along with their sockets show up as null and are
    // skipped.
    for (const auto& guard : m_all) {
        if (guard)
            result.append(guard);
    }
    return result;
}

void GuardedTcpServer::incomingConnection(qintptr descriptor)
{
    // The socket is parented to the listener. If it cannot take the descriptor, the descriptor is
    // closed directly because no socket owns it.
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    auto* guard = new ConnectionGuard(socket, m_limits, m_log);
    // Dead entries are pruned on each new connection, so m_all does not keep growing with closed
    // ones.
    m_all.removeIf([](const QPointer<ConnectionGuard>& g) { return g.isNull(); });
    m_all.append(guard);
    m_fresh.append(guard);
    // The guard's beforeServer is already connected here, ahead of the slot the HTTP server
    // connects once it takes the socket.
    addPendingConnection(socket);
}

void GuardedTcpServer::attachFresh()
{
    // While any connection is still pending, all fresh guards wait for a later signal.
    if (hasPendingConnections())
        return; // the HTTP server has not taken them yet
    // exchange empties m_fresh, so each guard is attached only once.
    for (const auto& guard : std::exchange(m_fresh, {})) {
        if (guard)
            guard->followHttpServer();
    }
}

} // namespace Velmora::Service
