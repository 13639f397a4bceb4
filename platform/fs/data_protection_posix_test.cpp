/*
 * Tests the POSIX data protection, whose key sits in a file under XDG_CONFIG_HOME. The fixture
 * gives each test its own empty config folder, and a test's first protect call leaves a key file
 * there that the tests then inspect or tamper with.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/fs/data_protection.h"
#include "platform/fs/fs.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

class PosixProtection : public ::testing::Test {
 protected:
  test::TempDir config;
  // Declared after config because members are built in declaration order, so config's path already
  // exists when the variable is set.
  test::ScopedEnv xdg{"XDG_CONFIG_HOME", config.path()};
  std::string keyFile() const { return joinPath(joinPath(config.path(), "verdanox"), "dpapi.key"); }
};

TEST_F(PosixProtection, TamperedOrTruncatedBlobsFail) {
  auto good = protect("session-token");
  ASSERT_TRUE(good.ok()) << good.error;
  // Flips one bit at the first, sixth, middle and last byte, so damage anywhere in the blob must
  // be caught.
  for (size_t at : {size_t{0}, size_t{5}, good.value.size() / 2, good.value.size() - 1}) {
    std::string bad = good.value;
    bad[at] ^= 0x01;
    EXPECT_FALSE(unprotect(bad).ok()) << "flipped byte " << at;
  }
  // One byte short and one byte extra must both be refused as well.
  EXPECT_FALSE(unprotect(good.value.substr(0, good.value.size() - 1)).ok());
  EXPECT_FALSE(unprotect(good.value + "x").ok());
}

TEST_F(PosixProtection, KeyIsPrivateAndAnotherUsersKeyCannotOpenTheBlob) {
  auto mine = protect("session-token");
  ASSERT_TRUE(mine.ok());
  struct stat st;
  ASSERT_EQ(::stat(keyFile().c_str(), &st), 0);
  // Only the permission bits are compared; file-type bits are masked off.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  test::TempDir other;
  // A second, empty config folder stands in for another user's key.
  test::ScopedEnv otherUser("XDG_CONFIG_HOME", other.path());
  EXPECT_FALSE(unprotect(mine.value).ok());
}

TEST_F(PosixProtection, RefusesAKeyFileOthersCanRead) {
  ASSERT_TRUE(protect("x").ok());
  ::chmod(keyFile().c_str(), 0644);
  // Once the key is readable by others, even protect refuses to use it.
  EXPECT_FALSE(protect("x").ok());
}

}  // namespace
}  // namespace vx
