#include "services/terminal/port_guard.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Velmora {

namespace {

// "Address in use" on macOS, Linux and Windows.
bool isAddressInUse(int error)
{
    return error == EADDRINUSE || error == 48 || error == 98 || error == 10048;
}

// True when binding a listener to the any-address of the family fails with "address in use".
bool inUseOn(int family, int port)
{
    const int fd = ::socket(family, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // The same options a development server binds with, so a port in TIME_WAIT counts as free.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int result;
    if (family == AF_INET6) {
        const int dualStack = 0;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &dualStack, sizeof dualStack);
        sockaddr_in6 address;
        std::memset(&address, 0, sizeof address);
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        address.sin6_port = htons(uint16_t(port));
        result = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address;
        std::memset(&address, 0, sizeof address);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(uint16_t(port));
        result = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    if (result == 0)
        result = ::listen(fd, 1);
    const int error = result == 0 ? 0 : errno;
    ::close(fd);
    return result != 0 && isAddressInUse(error);
}

} // namespace

bool PortGuard::isFree(int port)
{
    return !inUseOn(AF_INET, port) && !inUseOn(AF_INET6, port);
}

} // namespace Velmora
