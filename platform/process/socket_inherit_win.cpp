/*
 * Clears the socket's inherit flag through its handle; the result is ignored.
 */
#include <windows.h>
#include <winsock2.h>

#include "platform/process/socket_inherit.h"

namespace vx {

void noInherit(std::uintptr_t socket) {
  SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

}  // namespace vx
