#pragma once

#include <QByteArrayView>

#include <optional>

namespace Velmora::Service::LoopbackPeer {

/// The user id that owns the client end of a TCP connection from `peerPort` to `localPort`, read
/// from a socket table in the kernel's /proc/net/tcp format; none when the table has no such row.
std::optional<uint> ownerIn(QByteArrayView table, quint16 peerPort, quint16 localPort);

/// false only when the client end of a loopback connection is known to belong to another user
/// of this machine. Linux tells through /proc/net/tcp and /proc/net/tcp6; where the tables cannot
/// be read (other systems), the answer is true.
bool isSameUser(quint16 peerPort, quint16 localPort);

} // namespace Velmora::Service::LoopbackPeer
