#include <gtest/gtest.h>

#include "client/base/common.h"

namespace vx {
namespace {

// Runs with VERDANOX_API set in its environment by the build.
TEST(ApiBaseFromEnvironment, TakesTheSettingAsItStands) {
  EXPECT_EQ(apiBase(), "http://127.0.0.1:9/prefix");
}

}  // namespace
}  // namespace vx
