#include "client/service/pow.h"

#include <gtest/gtest.h>

#include "client/service/sha256.h"

namespace vx {
namespace {

TEST(SolvePoW, WorkedExamples) {
  struct Case {
    std::string c;
    std::int64_t bits, n;
  };
  for (const auto& c : std::vector<Case>{{"abc", 8, 181},
                                         {"abc", 4, 3},
                                         {"abc", 16, 22421},
                                         {"verdanox", 12, 579},
                                         {"", 10, 1289},
                                         {"abc", 0, 0},
                                         {"abc", -1, 0},
                                         {"abc", INT64_MIN, 0}})
    EXPECT_EQ(solvePoW(c.c, c.bits), c.n) << c.c << " bits " << c.bits;
  // The counter is written in decimal right after the colon.
  EXPECT_EQ(toHex(sha256("abc:181")).substr(0, 4), "0036");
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
