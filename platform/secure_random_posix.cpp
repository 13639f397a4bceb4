/*
 * Loops over getrandom until all n bytes are filled, retrying on EINTR and failing on any other
 * error or on a zero return.
 */
#include <errno.h>

#include <sys/random.h>

#include "platform/secure_random.h"

namespace vx {

bool secureRandom(void* buf, std::size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    ssize_t got = ::getrandom(p, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace vx
