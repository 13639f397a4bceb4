#pragma once

#include <cstdint>
#include <string>

namespace vx {

// The last counter solvePoW tries before giving up.
inline constexpr std::int64_t kPowMaxCounter = 200'000'001;

// The smallest n >= 0 for which SHA-256 of "<c>:<n>" (n in decimal) starts with at least
// `bits` zero bits, or -1 when no n up to kPowMaxCounter does. bits <= 0 gives 0 at once.
std::int64_t solvePoW(const std::string& c, std::int64_t bits);

// Number of leading zero bits of a 32-byte digest (256 when all are zero).
int leadingZeroBits(const std::uint8_t* digest);

}  // namespace vx
