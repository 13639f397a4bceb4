#include <regex>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/fs/fs.h"
#include "platform/machine_id.h"
#include "platform/process/process.h"

namespace vx {
namespace {

// The value the registry tool reports from the 64-bit view must be what machineGUID reads.
TEST(MachineId, MatchesTheRegistryValue) {
  std::string id = machineGUID();
  ASSERT_TRUE(std::regex_match(id, std::regex("[0-9a-fA-F-]{36}"))) << id;
  ChildResult r = runHidden(
      joinPath(systemDir(), "reg.exe"),
      {"query", "HKLM\\SOFTWARE\\Microsoft\\Cryptography", "/v", "MachineGuid", "/reg:64"},
      ChildOutput::Capture);
  ASSERT_TRUE(r.started) << r.startError;
  EXPECT_NE(r.out.find(id), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vx
