#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

#include "platform/scoped_fd_posix.h"
#include "platform/single_instance.h"

namespace vx {

bool takeInstanceLock(const std::string& name) {
  ScopedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return true;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Abstract namespace: a leading NUL byte; the kernel drops the name when the process ends.
  std::size_t len = std::min(name.size(), sizeof addr.sun_path - 1);
  std::memcpy(addr.sun_path + 1, name.data(), len);
  auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + len);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), size) == 0) {
    // The bound socket is the lock: it stays open for the process's life.
    fd.release();
    return true;
  }
  return errno != EADDRINUSE;
}

}  // namespace vx
