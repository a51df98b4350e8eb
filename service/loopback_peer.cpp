/*
 * Finds which local user owns the client side of a loopback TCP connection and compares it with
 * this process's user id. It does this by scanning the kernel's socket tables for the row whose
 * two ports match. The table parsing is kept apart from the file reading, so the parser can be
 * checked against a table given as text.
 */
#include "service/loopback_peer.h"

#include <QFile>
#include <QList>

#include <unistd.h>

namespace Velmora::Service::LoopbackPeer {

namespace {

std::optional<quint16> portOf(QByteArrayView address)
{
    const qsizetype colon = address.lastIndexOf(':');
    if (colon < 0)
        return std::nullopt;
    bool ok = false;
    // The port is the hex digits after the last colon of an address field; for example, 1F90 is
    // port 8080.
    const uint port = address.sliced(colon + 1).toUInt(&ok, 16);
    if (!ok || port > 0xffff)
        return std::nullopt;
    return quint16(port);
}

} // namespace

std::optional<uint> ownerIn(QByteArrayView table, quint16 peerPort, quint16 localPort)
{
    const QList<QByteArray> lines = table.toByteArray().split('\n');
    for (const QByteArray& line : lines) {
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8)
            continue;
        // The row's local address must carry the client's port and its remote address the
        // service's port, so the row found is the client's socket, not the service's own.
        if (portOf(fields.at(1)) != peerPort || portOf(fields.at(2)) != localPort)
            continue;
        bool ok = false;
        const uint uid = fields.at(7).toUInt(&ok);
        if (ok)
            return uid;
    }
    return std::nullopt;
}

bool isSameUser(quint16 peerPort, quint16 localPort)
{
#ifdef Q_OS_LINUX
    // The first table with a matching row decides the answer; if neither table opens or holds the
    // row, the function falls through to true.
    for (const char* path : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (const auto owner = ownerIn(file.readAll(), peerPort, localPort))
            return *owner == uint(::getuid());
    }
#else
    Q_UNUSED(peerPort)
    Q_UNUSED(localPort)
#endif
    return true;
}

} // namespace Velmora::Service::LoopbackPeer
