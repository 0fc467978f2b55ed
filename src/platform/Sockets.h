// Start and end of the socket layer.
#pragma once

#include <cstdint>

namespace platform {

// Asks for a socket layer version (major, minor); returns the version granted as 0xMMmm (minor in
// the high byte, as WinSock reports it), or 0 on failure. Linux sockets need no start, so every
// request up to 2.2 is granted as asked.
uint16_t SocketsStartup(uint8_t major, uint8_t minor);
void SocketsCleanup();

} // namespace platform
