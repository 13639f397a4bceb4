#pragma once

#include <fcntl.h>

namespace vx::test {

// How many descriptors this process has open (among the first 4096).
inline int openDescriptors() {
  int n = 0;
  for (int fd = 0; fd < 4096; ++fd)
    if (fcntl(fd, F_GETFD) != -1) ++n;
  return n;
}

}  // namespace vx::test
