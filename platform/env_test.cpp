#include "platform/env.h"

#include <gtest/gtest.h>

#include "platform/fs.h"

namespace vx {
namespace {

TEST(Env, SetGetAndUnsetRoundTripUnicodeValues) {
  const std::string value = "C:\\Users\\\xd8\xb9\xd9\x84\xdb\x8c";
  setEnv("VX_ENV_TEST", value);
  EXPECT_EQ(getEnv("VX_ENV_TEST"), value);
  setEnv("VX_ENV_TEST", "");
  EXPECT_EQ(getEnv("VX_ENV_TEST"), "");
}

TEST(Env, FoldersExist) {
  EXPECT_TRUE(fileExists(exePath())) << exePath();
  EXPECT_TRUE(fileExists(tempDir())) << tempDir();
  EXPECT_TRUE(fileExists(systemDir())) << systemDir();
}

}  // namespace
}  // namespace vx
