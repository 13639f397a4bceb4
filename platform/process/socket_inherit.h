#pragma once

#include <cstdint>

namespace vx {

// Keeps a socket (a Winsock SOCKET or a POSIX descriptor) out of child processes, so that a
// browser or a PowerShell run cannot hold the local server's listener or connections open.
// Failures are ignored: the socket still works, it is only inherited.
void noInherit(std::uintptr_t socket);

}  // namespace vx
