#include "client/service/pow.h"

#include <charconv>

#include "client/service/sha256.h"

namespace vx {

int leadingZeroBits(const std::uint8_t* digest) {
  int zeros = 0;
  for (int i = 0; i < 32; ++i) {
    std::uint8_t b = digest[i];
    if (b == 0) {
      zeros += 8;
      continue;
    }
    while (!(b & 0x80)) {
      ++zeros;
      b = static_cast<std::uint8_t>(b << 1);
    }
    break;
  }
  return zeros;
}

std::int64_t solvePoW(const std::string& c, std::int64_t bits) {
  std::string message = c + ":";
  const std::size_t prefixLen = message.size();
  char digits[24];
  for (std::int64_t n = 0;; ++n) {
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    message.resize(prefixLen);
    message.append(digits, end);
    Sha256Digest d = sha256(message);
    if (leadingZeroBits(d.data()) >= bits) return n;
    if (n >= kPowMaxCounter) return -1;
  }
}

}  // namespace vx
