/*
 * Tests the environment helpers: variables with non-ASCII values, that the reported folders exist,
 * and a round trip of the working folder.
 */
#include "platform/env.h"

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

TEST(Env, SetGetAndUnsetRoundTripUnicodeValues) {
  const std::string value = "C:\\Users\\\xd8\xb9\xd9\x84\xdb\x8c";
  setEnv("VX_ENV_TEST", value);
  EXPECT_EQ(getEnv("VX_ENV_TEST"), value);
  // Setting an empty value removes the variable, so it then reads as unset.
  setEnv("VX_ENV_TEST", "");
  EXPECT_EQ(getEnv("VX_ENV_TEST"), "");
}

TEST(Env, FoldersExist) {
  EXPECT_TRUE(fileExists(exePath())) << exePath();
  EXPECT_TRUE(fileExists(tempDir())) << tempDir();
  EXPECT_TRUE(fileExists(systemDir())) << systemDir();
}

// Files made by a relative name land in the folder made current, also under a non-ASCII name.
TEST(Env, WorkingFolderChangesAndComesBack) {
  test::TempDir dir;
  const std::string folder = joinPath(dir.path(), "\xd8\xb9\xd9\x84\xdb\x8c");
  ASSERT_TRUE(makeDirs(folder));
  const std::string before = currentDir();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(setCurrentDir(folder));
  // This file is created by a relative name, and it is found below by its full path after the old
  // folder is restored.
  EXPECT_TRUE(writeFile("here.txt", "x"));
  EXPECT_FALSE(setCurrentDir(joinPath(folder, "missing")));
  ASSERT_TRUE(setCurrentDir(before));
  EXPECT_EQ(currentDir(), before);
  EXPECT_TRUE(fileExists(joinPath(folder, "here.txt")));
}

}  // namespace
}  // namespace vx
