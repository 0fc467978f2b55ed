// Sockets are always ready on Linux; start and end only keep their places in the library order.
#include "platform/Sockets.h"

namespace platform {

uint16_t SocketsStartup(uint8_t major, uint8_t minor) {
    if (major > 2 || (major == 2 && minor > 2))
        return 0x0202;
    return uint16_t(major | (minor << 8));
}

void SocketsCleanup() {}

} // namespace platform
