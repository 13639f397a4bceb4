#pragma once

#include <unistd.h>

#include "platform/scoped_handle.h"

namespace vx {

// A file descriptor; -1 holds nothing.
struct FdTraits {
  using Handle = int;
  static Handle none() { return -1; }
  static bool valid(Handle fd) { return fd >= 0; }
  static void close(Handle fd) { ::close(fd); }
};
using ScopedFd = ScopedHandle<FdTraits>;

}  // namespace vx
