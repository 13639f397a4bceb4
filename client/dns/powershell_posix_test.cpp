// The POSIX stand-in's script folder: private to the user, and refused when it is not.
#include <unistd.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "client/dns/dns_test_support.h"
#include "client/dns/powershell.h"

namespace vx {
namespace {

using test::DnsEnv;

// The folder must be the one env.sim reports. It must be a real directory: lstat does not follow a
// link, so a link fails S_ISDIR. Its mode must be exactly 0700.
TEST(PsPosix, ScriptFolderIsPrivate) {
  DnsEnv env;
  std::string dir = psScriptDir();
  ASSERT_EQ(dir, env.sim.scriptDir());
  struct stat st {};
  ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(psProgram(), "powershell.exe");
}

// Each case plants an unsafe folder. psScriptDir must return "" and ps must fail without starting
// PowerShell.
TEST(PsPosix, UnsafeScriptFolderIsRefusedBeforeAnythingRuns) {
  DnsEnv env;
  std::string dir = env.sim.scriptDir();
  struct Case {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"open to others",
       [&] {
         ::mkdir(dir.c_str(), 0700);
         ::chmod(dir.c_str(), 0777);
       }},
      {"a link elsewhere", [&] { ::symlink("/tmp", dir.c_str()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::rmdir(dir.c_str());
    ::unlink(dir.c_str());
    // The rmdir and unlink just above clear whichever kind the previous case left, so each plant
    // starts from an empty name.
    c.plant();
    EXPECT_EQ(psScriptDir(), "");
    PsResult r = ps("Write-Output 'x'\n");
    EXPECT_FALSE(r.ok());
    // No recorded run shows ps stopped at the folder check, before PowerShell started.
    EXPECT_TRUE(env.sim.runs().empty());
  }
  ::unlink(dir.c_str());
  ::rmdir(dir.c_str());
}

// A link named like a script is neither deleted nor followed to what it points at.
TEST(PsPosix, LeftoverRemovalLeavesLinksAndTheirTargets) {
  DnsEnv env;
  std::string dir = psScriptDir();
  ASSERT_FALSE(dir.empty());
  test::TempDir outside;
  std::string target = outside.file("vx-1.ps1");
  ASSERT_TRUE(writeFile(target, "precious"));
  std::string link = joinPath(dir, "vx-2.ps1");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(::symlink(outside.path().c_str(), joinPath(dir, "vx-3.ps1").c_str()), 0);

  // Zero deleted: both script-named entries are links, one to a file and one to a folder.
  EXPECT_EQ(removeLeftoverScripts(), 0);
  struct stat st {};
  EXPECT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // The target's unchanged content shows nothing was deleted or written through the link.
  EXPECT_EQ(test::slurp(target), "precious");
}

}  // namespace
}  // namespace vx
