// The Windows runner: PowerShell by absolute path, restricted module path, Windows Temp folder.
#include <gtest/gtest.h>

#include "client/dns/dns_test_support.h"
#include "client/dns/powershell.h"
#include "platform/env.h"

namespace vx {
namespace {

using test::DnsEnv;

std::string windowsDir() {
  std::string sys = systemDir();
  return sys.substr(0, sys.find_last_of("\\/"));
}

TEST(PsWin, StartsPowerShellFromTheSystemFolderOnly) {
  DnsEnv env;
  EXPECT_EQ(psProgram(), joinPath(systemDir(), "WindowsPowerShell\\v1.0\\powershell.exe"));
  EXPECT_EQ(psScriptDir(), joinPath(windowsDir(), "Temp"));

  // A planted powershell.exe on PATH must not be the one that runs.
  test::TempDir planted;
  writeFile(planted.file("powershell.exe"), "not a program");
  test::ScopedEnv path("PATH", planted.path() + ";" + getEnv("PATH"));
  PsResult r = ps("Write-Output 'ran'\n");
  EXPECT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.out, "ran\r\n");

  test::SimJson runs = env.sim.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["psModulePath"], joinPath(systemDir(), "WindowsPowerShell\\v1.0\\Modules"));
  std::string script = runs[0]["args"][5];
  EXPECT_EQ(script.rfind(joinPath(windowsDir(), "Temp") + "\\vx-", 0), 0u) << script;
}

}  // namespace
}  // namespace vx
