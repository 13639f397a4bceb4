#include "client/service/pow.h"

#include <random>

#include <gtest/gtest.h>

#include "client/service/sha256.h"

namespace vx {
namespace {

// The definition itself, one digest per counter: every counter in [first, last] whose digest
// of "<c>:<n>" starts with at least `bits` zero bits.
std::vector<std::int64_t> allMatches(const std::string& c, std::int64_t bits, std::int64_t first,
                                     std::int64_t last) {
  std::vector<std::int64_t> out;
  for (std::int64_t n = first; n <= last; ++n) {
    Sha256Digest d = sha256(c + ":" + std::to_string(n));
    if (leadingZeroBits(d.data()) >= bits) out.push_back(n);
  }
  return out;
}

// Every match a path finds in [first, last], by searching again after each one.
std::vector<std::int64_t> allMatches(PowPath path, const std::string& c, std::int64_t bits,
                                     std::int64_t first, std::int64_t last) {
  std::vector<std::int64_t> out;
  for (std::int64_t n = first; (n = powSearch(path, c, bits, n, last)) >= 0; ++n) out.push_back(n);
  return out;
}

TEST(SolvePoW, WorkedExamplesOnEveryPath) {
  struct Case {
    std::string c;
    std::int64_t bits, n;
  };
  const std::vector<Case> cases = {{"abc", 8, 181},       {"abc", 4, 3},         {"abc", 16, 22421},
                                   {"verdanox", 12, 579}, {"", 10, 1289},        {"abc", 0, 0},
                                   {"abc", -1, 0},        {"abc", INT64_MIN, 0}, {"abc", 257, -1},
                                   {"abc", INT64_MAX, -1}};
  for (const auto& c : cases) EXPECT_EQ(solvePoW(c.c, c.bits), c.n) << c.c << " bits " << c.bits;
  for (PowPath path : availablePowPaths())
    for (const auto& c : cases)
      EXPECT_EQ(powSearch(path, c.c, c.bits, 0, kPowMaxCounter), c.n)
          << powPathName(path) << " " << c.c << " bits " << c.bits;
  // The counter is written in decimal right after the colon.
  EXPECT_EQ(toHex(sha256("abc:181")).substr(0, 4), "0036");
}

TEST(SolvePoW, PortableIsAlwaysAvailableAndLast) {
  std::vector<PowPath> paths = availablePowPaths();
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.back(), PowPath::Portable);
  for (PowPath p : {PowPath::ShaNi, PowPath::Avx2, PowPath::Avx512})
    EXPECT_EQ(powPathAvailable(p), std::find(paths.begin(), paths.end(), p) != paths.end());
  std::cout << "paths:";
  for (PowPath p : paths) std::cout << ' ' << powPathName(p);
  std::cout << '\n';
}

// Random challenges of every length up to a little over two blocks (so the counter's digits
// sit at every offset of the last block, and the padding spills into a second block or not),
// over ranges that cross from one digit count to the next, and up to the last counter tried.
// Every match in the range must be found, so every lane of every path is checked.
TEST(SolvePoW, EveryPathFindsExactlyTheMatchesOfTheDefinition) {
  std::mt19937_64 rng(20);
  const std::int64_t starts[] = {0, 85, 970, 9'950, 99'900, 999'990, 99'999'950, 199'999'700};
  for (int round = 0; round < 150; ++round) {
    std::string c(static_cast<std::size_t>(rng() % 140), '\0');
    for (char& ch : c) ch = static_cast<char>(rng() % 256);
    const std::int64_t bits = 2 + static_cast<std::int64_t>(rng() % 4);
    const std::int64_t first =
        starts[round % std::size(starts)] + static_cast<std::int64_t>(rng() % 20);
    const std::int64_t last = std::min(kPowMaxCounter, first + 300);
    const std::vector<std::int64_t> expected = allMatches(c, bits, first, last);
    for (PowPath path : availablePowPaths())
      ASSERT_EQ(allMatches(path, c, bits, first, last), expected)
          << powPathName(path) << " length " << c.size() << " bits " << bits << " from " << first;
  }
}

// A higher difficulty finds the same, rarer counters on every path as on the portable one.
TEST(SolvePoW, PathsAgreeOnHarderRandomChallenges) {
  std::mt19937_64 rng(4);
  for (int round = 0; round < 12; ++round) {
    std::string c;
    for (std::size_t k = rng() % 80; k > 0; --k) c += "0123456789abcdef"[rng() % 16];
    const std::int64_t bits = 10 + static_cast<std::int64_t>(rng() % 5);
    const std::int64_t expected = powSearch(PowPath::Portable, c, bits, 0, kPowMaxCounter);
    ASSERT_GE(expected, 0);
    Sha256Digest d = sha256(c + ":" + std::to_string(expected));
    EXPECT_GE(leadingZeroBits(d.data()), bits);
    for (PowPath path : availablePowPaths())
      EXPECT_EQ(powSearch(path, c, bits, 0, kPowMaxCounter), expected)
          << powPathName(path) << " " << c << " bits " << bits;
  }
}

TEST(SolvePoW, SearchBoundsAreInclusive) {
  for (PowPath path : availablePowPaths()) {
    const std::int64_t n = powSearch(path, "abc", 8, 0, 1000);
    ASSERT_EQ(n, 181) << powPathName(path);
    EXPECT_EQ(powSearch(path, "abc", 8, 181, 181), 181) << powPathName(path);
    EXPECT_EQ(powSearch(path, "abc", 8, 0, 180), -1) << powPathName(path);
    EXPECT_EQ(powSearch(path, "abc", 8, 182, 181), -1) << powPathName(path);
  }
}

TEST(SolvePoW, LeadingZeroBits) {
  struct Case {
    std::vector<std::pair<int, std::uint8_t>> bytes;  // index, value; the rest are zero
    int zeros;
  };
  for (const auto& c : std::vector<Case>{
           {{{0, 0x80}}, 0},
           {{{0, 0x01}}, 7},
           {{{0, 0x00}, {1, 0x36}}, 10},
           {{{1, 0xff}, {2, 0x01}}, 8},
           {{{31, 0x01}}, 255},
           {{}, 256},
       }) {
    std::uint8_t d[32] = {};
    for (auto [i, v] : c.bytes) d[i] = v;
    EXPECT_EQ(leadingZeroBits(d), c.zeros);
  }
}

}  // namespace
}  // namespace vx
