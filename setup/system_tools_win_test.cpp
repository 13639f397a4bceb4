/*
 * Checks on Windows that tool names map to existing files inside the system folder, and that a
 * program whose path holds quotes, ampersands, spaces, parentheses and a percent-wrapped name is
 * started as it stands.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/fs/fs.h"
#include "setup/system_ops.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

TEST(SystemTools, ComeFromTheSystemFolderOnly) {
  const std::string sys = systemDir();
  // Each case pairs a bare or ".exe" name with the path it must map to, and that path must also
  // exist as a file.
  const struct {
    const char* tool;
    std::string want;
  } cases[] = {
      {"taskkill", sys + "\\taskkill.exe"},
      {"reg", sys + "\\reg.exe"},
      {"cmd", sys + "\\cmd.exe"},
      {"ping", sys + "\\ping.exe"},
      {"powershell.exe", sys + "\\WindowsPowerShell\\v1.0\\powershell.exe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(systemToolPath(c.tool), c.want);
    EXPECT_TRUE(fileExists(c.want)) << c.want;
  }
}

// The installed client is started by its full path, whatever that path holds.
TEST(SystemTools, LaunchStartsTheProgramAtAnAwkwardPath) {
  test::TempDir tmp;
  // A launcher that expanded %PATH% or split the path at a space or ampersand would start another
  // file or none.
  const std::string dir = joinPath(tmp.path(), "O'Brien & 100%PATH% (x)");
  ASSERT_TRUE(makeDirs(dir));
  std::string recorder;
  // The recorder copied as client.exe writes to the file named by VX_PS_RECORD, and "==\n" is what
  // this test takes as a start with no arguments.
  ASSERT_TRUE(readFile(joinPath(test::binaryDir(), "tools/standins/vx_ps_record.exe"), recorder));
  const std::string exe = joinPath(dir, "client.exe");
  ASSERT_TRUE(writeFile(exe, recorder));
  const std::string record = tmp.file("launched.txt");
  test::ScopedEnv env("VX_PS_RECORD", record);
  launchProgram(exe);
  // launchProgram does not wait, so the test polls up to 100 times at 100 ms, about ten seconds,
  // for the record to appear.
  for (int i = 0; i < 100 && !fileExists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(test::slurp(record), "==\n") << "started with arguments, or not at all";
}

}  // namespace
}  // namespace vx
