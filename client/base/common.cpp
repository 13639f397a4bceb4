/*
 * Supplies the service base address, read from the environment once per process, and lowercase hex
 * strings drawn from the platform's secure random source.
 */
#include "client/base/common.h"

#include <cstdlib>
#include <vector>

#include "platform/env.h"
#include "platform/secure_random.h"

namespace vx {

const std::string& apiBase() {
  // The function-local static runs the lambda once, with thread-safe initialisation, so later
  // changes to VERDANOX_API go unseen.
  static const std::string base = [] {
    std::string v = getEnv("VERDANOX_API");
    return v.empty() ? std::string(kDefaultApiBase) : v;
  }();
  return base;
}

namespace {
// Fixes the base address during static initialisation, before main runs.
[[maybe_unused]] const std::string& kApiBaseAtStart = apiBase();
}  // namespace

std::string randHex(std::size_t n) {
  static const char kHex[] = "0123456789abcdef";
  std::vector<unsigned char> bytes(n);
  if (n && !secureRandom(bytes.data(), n)) std::abort();
  std::string out;
  out.reserve(2 * n);
  for (unsigned char b : bytes) {
    // High nibble first: byte 0xa5 becomes "a" then "5".
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace vx
