/*
 * Adds FD_CLOEXEC to the descriptor's existing flags; when reading them fails, nothing changes.
 */
#include <fcntl.h>

#include "platform/process/socket_inherit.h"

namespace vx {

void noInherit(std::uintptr_t socket) {
  int fd = static_cast<int>(socket);
  int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace vx
