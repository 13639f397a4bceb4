#pragma once

#include <cstddef>

namespace vx {

// Fills buf with n bytes from the operating system's cryptographically secure generator
// (Windows: BCryptGenRandom; POSIX: getrandom). False when the generator failed.
bool secureRandom(void* buf, std::size_t n);

}  // namespace vx
