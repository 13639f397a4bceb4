/*
 * Fills the buffer in calls of at most 0x10000000 bytes, so each count fits a ULONG; n =
 * 0x10000001 takes two calls, of 0x10000000 and then 1.
 */
#include <windows.h>

#include <bcrypt.h>

#include "platform/secure_random.h"

namespace vx {

bool secureRandom(void* buf, std::size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    ULONG chunk = n > 0x10000000 ? 0x10000000 : static_cast<ULONG>(n);
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, p, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      return false;
    p += chunk;
    n -= chunk;
  }
  return true;
}

}  // namespace vx
