/*
 * Checks on POSIX that many threads appending lines to one file lose no bytes: the size must equal
 * 4 × 100 lines of 301 bytes.
 */
#include <gtest/gtest.h>

#include "platform/fs.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

TEST(FsPosix, ConcurrentAppendsLoseNothing) {
  test::TempDir dir;
  std::string p = dir.file("log");
  test::appendConcurrently(p, "abcd", 100, 300);
  EXPECT_EQ(fileSize(p), 4 * 100 * 301);
}

}  // namespace
}  // namespace vx
