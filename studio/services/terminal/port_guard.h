#pragma once

namespace Velmora {

/// Whether a TCP port can be bound now.
class PortGuard {
public:
    /// Binds a listening socket to the port on the IPv4 and then the IPv6 any-address and closes
    /// it at once. Only "address in use" makes the port busy; any other failure (no IPv6, say)
    /// leaves the answer to the other address.
    static bool isFree(int port);
};

} // namespace Velmora
