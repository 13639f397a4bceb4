#include <sys/stat.h>

#include <gtest/gtest.h>

#include "client/service/device_id.h"
#include "platform/fs/fs.h"
#include "tests/support/fifo_posix.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

// A FIFO planted at dev.id holds nothing up: it is neither read nor written, and each run draws
// a new identifier.
TEST(DeviceIdPosix, AFifoAtTheSeedFileHoldsNothingUp) {
  test::TempDir dir;
  std::string seedFile = dir.file("dev.id");
  ASSERT_TRUE(test::plantFifo(seedFile));
  std::string a, b;
  EXPECT_TRUE(test::returnsWithin([&] { a = deviceIdFor("", dir.path()); }, seedFile,
                                  std::chrono::seconds(10)));
  EXPECT_TRUE(test::returnsWithin([&] { b = deviceIdFor("", dir.path()); }, seedFile,
                                  std::chrono::seconds(10)));
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
  struct stat st {};
  ASSERT_EQ(::lstat(seedFile.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is left where it is";
}

}  // namespace
}  // namespace vx
