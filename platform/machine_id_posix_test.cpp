/*
 * Compares machineGUID with a direct read of the same file, expecting "" when it is unreadable.
 */
#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/machine_id.h"

namespace vx {
namespace {

TEST(MachineId, IsTheSystemFileAsStored) {
  std::string expected;
  if (!readFile("/etc/machine-id", expected)) expected.clear();
  EXPECT_EQ(machineGUID(), expected);
}

}  // namespace
}  // namespace vx
