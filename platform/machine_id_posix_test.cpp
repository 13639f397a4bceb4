#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/fs.h"
#include "platform/machine_id.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

TEST(MachineId, IsTheSystemFileAsStored) {
  std::string expected;
  if (!readFile("/etc/machine-id", expected)) expected.clear();
  EXPECT_EQ(machineGUID(), expected);
}

TEST(MachineId, OwnerOnlyFileNarrowsAnExistingFile) {
  test::TempDir dir;
  std::string path = dir.file("dev.id");
  ASSERT_TRUE(writeFile(path, "old content that is longer"));
  ::chmod(path.c_str(), 0644);
  ASSERT_TRUE(writeOwnerOnlyFile(path, "seed"));
  EXPECT_EQ(test::slurp(path), "seed");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(writeOwnerOnlyFile(dir.file("missing/dev.id"), "x"));
}

}  // namespace
}  // namespace vx
