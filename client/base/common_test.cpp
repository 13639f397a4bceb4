#include "client/base/common.h"

#include <regex>
#include <set>

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(RandHex, GivesTwoLowercaseHexDigitsPerByteAndFreshValues) {
  EXPECT_EQ(randHex(0), "");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string h = randHex(16);
    EXPECT_TRUE(std::regex_match(h, std::regex("[0-9a-f]{32}"))) << h;
    seen.insert(h);
  }
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_EQ(randHex(1).size(), 2u);
}

TEST(ApiBase, IsAnHttpsOriginWithoutTrailingSlashByDefault) {
  // The test runs without VERDANOX_API, so the built-in origin applies.
  EXPECT_EQ(apiBase(), kDefaultApiBase);
  EXPECT_EQ(apiBase().rfind("https://", 0), 0u);
  EXPECT_NE(apiBase().back(), '/');
}

}  // namespace
}  // namespace vx
