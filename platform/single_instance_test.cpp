/*
 * Checks that takeInstanceLock grants a fresh name once and refuses it afterwards in the same
 * process, because the lock stays held, while another name is still granted.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include "platform/secure_random.h"

namespace vx {
namespace {

std::string uniqueName() {
  unsigned char b[8];
  secureRandom(b, sizeof b);
  std::string name = "vx-test-lock-";
  // The low four bits of each byte pick one hex digit.
  for (unsigned char c : b) name += "0123456789abcdef"[c & 15];
  return name;
}

TEST(SingleInstance, SecondTakeOfTheSameNameIsRefusedOthersAreNot) {
  std::string name = uniqueName();
  EXPECT_TRUE(takeInstanceLock(name));
  EXPECT_FALSE(takeInstanceLock(name));
  EXPECT_FALSE(takeInstanceLock(name));
  EXPECT_TRUE(takeInstanceLock(name + "-other"));
}

}  // namespace
}  // namespace vx
