/*
 * Checks that the text from localTimestamp matches its fixed date-and-time shape, and prints the
 * text on failure.
 */
#include "platform/clock.h"

#include <regex>

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(Clock, LocalTimestampHasTheFixedShape) {
  std::string t = localTimestamp();
  EXPECT_TRUE(
      std::regex_match(t, std::regex(R"(20\d\d-(0[1-9]|1[0-2])-[0-3]\d [0-2]\d:[0-5]\d:[0-6]\d)")))
      << t;
}

}  // namespace
}  // namespace vx
