#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// The last counter solvePoW tries before giving up.
inline constexpr std::int64_t kPowMaxCounter = 200'000'001;

// The smallest n >= 0 for which SHA-256 of "<c>:<n>" (n in decimal) starts with at least
// `bits` zero bits, or -1 when no n up to kPowMaxCounter does. bits <= 0 gives 0 at once.
// Runs on the calling thread with the fastest hashing path the processor offers.
std::int64_t solvePoW(const std::string& c, std::int64_t bits);

// Number of leading zero bits of a 32-byte digest (256 when all are zero).
int leadingZeroBits(const std::uint8_t* digest);

// The ways of hashing many counters at once. Every path gives the same answers.
enum class PowPath { Portable, ShaNi, Avx2, Avx512 };

// "portable", "sha-ni", "avx2", "avx512".
const char* powPathName(PowPath path);

// Whether this processor and system can run the path (Portable always can).
bool powPathAvailable(PowPath path);

// The available paths, fastest first; solvePoW uses the first.
std::vector<PowPath> availablePowPaths();

// The smallest n in [first, last] whose digest meets `bits` (as solvePoW), hashed with path,
// which must be available; -1 when none does. first >= 0.
std::int64_t powSearch(PowPath path, const std::string& c, std::int64_t bits, std::int64_t first,
                       std::int64_t last);

}  // namespace vx
