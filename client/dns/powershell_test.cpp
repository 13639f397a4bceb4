// The PowerShell runner against ps-sim: file content, arguments, errors and clean-up.
#include "client/dns/powershell.h"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "client/dns/dns_test_support.h"

namespace vx {
namespace {

using test::DnsEnv;

// The runner's "vx-<digits>.ps1" scripts in dir.
std::set<std::string> scripts(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::u8path(dir), ec)) {
    std::string name = e.path().filename().string();
    if (name.rfind("vx-", 0) == 0 && name.size() > 7 &&
        name.compare(name.size() - 4, 4, ".ps1") == 0) {
      names.insert(name);
    }
  }
  return names;
}

// Scripts left in the runner's folder since it was made. The folder is shared with every
// other program of the machine (under Wine, of the prefix): a client that another test ended
// in the middle of a run leaves its script there, which says nothing about this test's runs.
class Leftovers {
 public:
  explicit Leftovers(std::string dir) : dir_(std::move(dir)), before_(scripts(dir_)) {}
  std::vector<std::string> now() const {
    std::vector<std::string> added;
    for (const std::string& name : scripts(dir_))
      if (!before_.count(name)) added.push_back(name);
    return added;
  }

 private:
  std::string dir_;
  std::set<std::string> before_;
};

TEST(PsFileContent, PrefixAndEveryLineFeedMadeCrLf) {
  EXPECT_EQ(psFileContent(""), "$ErrorActionPreference='Stop'\r\n");
  EXPECT_EQ(psFileContent("a\nb\n"), "$ErrorActionPreference='Stop'\r\na\r\nb\r\n");
  EXPECT_EQ(psFileContent("a\r\nb"), "$ErrorActionPreference='Stop'\r\na\r\r\nb");
}

TEST(Ps, WritesTheScriptAndRunsItWithTheFixedArguments) {
  DnsEnv env;
  Leftovers left(env.sim.scriptDir());
  const std::string script = "Write-Output 'one'\nWrite-Output 'two'\n";
  PsResult r = ps(script);
  EXPECT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.out, "one\r\ntwo\r\n");

  test::SimJson runs = env.sim.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["script"],
            "$ErrorActionPreference='Stop'\r\nWrite-Output 'one'\r\n"
            "Write-Output 'two'\r\n");
  std::vector<std::string> args = runs[0]["args"];
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 5),
            (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                      "-File"}));
  // The script sat in the runner's folder, under a "vx-<digits>.ps1" name.
  std::string path = args[5];
  std::string dir = env.sim.scriptDir();
  ASSERT_EQ(path.compare(0, dir.size(), dir), 0) << path;
  std::string name = path.substr(dir.size() + 1);
  EXPECT_EQ(name.rfind("vx-", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".ps1");
  std::string digits = name.substr(3, name.size() - 7);
  EXPECT_FALSE(digits.empty());
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
  EXPECT_TRUE(left.now().empty());
}

TEST(Ps, CrLfLinesBecomeCrCrLf) {
  DnsEnv env;
  PsResult r = ps("Write-Output 'a'\r\nexit 0\r\n");
  EXPECT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.out, "a\r\n");
  EXPECT_EQ(env.sim.runs()[0]["script"],
            "$ErrorActionPreference='Stop'\r\nWrite-Output 'a'\r\r\nexit 0\r\r\n");
}

TEST(Ps, ErrorsAndOutput) {
  DnsEnv env;
  Leftovers left(env.sim.scriptDir());
  struct Case {
    const char* name;
    std::string script;
    std::string out;
    std::string error;  // exact, or a prefix and suffix split by "..."
  } cases[] = {
      {"exit 1 without stderr", "exit 1\n", "", "exit status 1"},
      {"exit code carried", "exit 7\n", "", "exit status 7"},
      {"stderr then exit", "[Console]::Error.WriteLine('bad thing')\nexit 2\n", "",
       "bad thing\r\n exit status 2"},
      {"output kept before a failure", "Write-Output 'partial'\nthrow 'boom'\n", "partial\r\n",
       "boom...exit status 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PsResult r = ps(c.script);
    EXPECT_EQ(r.out, c.out);
    std::size_t dots = c.error.find("...");
    if (dots == std::string::npos) {
      EXPECT_EQ(r.error, c.error);
    } else {
      EXPECT_EQ(r.error.rfind(c.error.substr(0, dots), 0), 0u) << r.error;
      std::string tail(" ");
      tail += c.error.substr(dots + 3);
      ASSERT_GE(r.error.size(), tail.size());
      EXPECT_EQ(r.error.substr(r.error.size() - tail.size()), tail) << r.error;
    }
  }
  EXPECT_TRUE(left.now().empty());
}

TEST(Ps, StderrOfASuccessfulRunIsLoggedTrimmed) {
  DnsEnv env;
  PsResult r = ps("Write-Output 'fine'\n[Console]::Error.WriteLine('  careful  ')\n");
  EXPECT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.out, "fine\r\n");
  std::string log = env.log();
  EXPECT_NE(log.find(" ps stderr: careful\n"), std::string::npos) << log;
}

// Error output in a legacy code page (Persian Windows, say) reaches the log escaped, with the
// address after it masked.
TEST(Ps, StderrThatIsNotUtf8IsLoggedEscapedAndMasked) {
  DnsEnv env;
  PsResult r =
      ps("[Console]::Error.WriteLine('\xcf\xd3\xca\xd1\xd3\xed\xff"
         "10.0.0.1')\n");
  EXPECT_TRUE(r.ok()) << r.error;
  std::string log = env.log();
  EXPECT_NE(log.find(" ps stderr: \\xcf\\xd3\\xca\\xd1\\xd3\\xed\\xff*.*.*.*\n"), std::string::npos)
      << log;
}

TEST(Ps, QuietSuccessLogsNothing) {
  DnsEnv env;
  EXPECT_TRUE(ps("exit 0\n").ok());
  EXPECT_EQ(env.log(), "");
}

TEST(Ps, ChattyScriptDoesNotBlockOnFullPipes) {
  DnsEnv env;
  PsResult r =
      ps("Write-Output ('o' * 300000)\n[Console]::Error.WriteLine('e' * 300000)\n"
         "Write-Output ('p' * 300000)\nexit 3\n");
  // Compared as booleans: a mismatch would print a megabyte of text.
  EXPECT_EQ(r.out.size(), 600004u);
  EXPECT_TRUE(r.out == std::string(300000, 'o') + "\r\n" + std::string(300000, 'p') + "\r\n");
  EXPECT_EQ(r.error.size(), 300016u);
  EXPECT_TRUE(r.error == std::string(300000, 'e') + "\r\n exit status 3");
}

TEST(Ps, MissingPowerShellIsAStartError) {
  DnsEnv env;
  Leftovers left(env.sim.scriptDir());
  env.sim.hide();
  PsResult r = ps("Write-Output 'never'\n");
  env.sim.unhide();
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(r.error.find("exit status"), std::string::npos) << r.error;
  EXPECT_TRUE(env.sim.runs().empty());
  EXPECT_TRUE(left.now().empty());
}

TEST(Ps, SimulatorNoiseAndFaultsPassThrough) {
  DnsEnv env;
  env.sim.setFaults({{"stderr", "WARNING: slow"}, {"sleepMs", 200}});
  PsResult r = ps("Write-Output 'x'\n");
  EXPECT_TRUE(r.ok());
  EXPECT_NE(env.log().find("ps stderr: WARNING: slow"), std::string::npos);
}

TEST(ScriptFileName, OnlyTheRunnersOwnPattern) {
  struct Case {
    const char* name;
    bool ours;
  } cases[] = {
      {"vx-1.ps1", true},      {"vx-18446744073709551615.ps1", true},
      {"vx-.ps1", false},      {"vx-12a.ps1", false},
      {"vx-1.ps1.txt", false}, {"xvx-1.ps1", false},
      {"vx-1.PS1", false},     {"VX-1.ps1", false},
      {"vx-1 .ps1", false},    {"vx--1.ps1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isScriptFileName(c.name), c.ours) << c.name;
}

// A killed client leaves its script behind; the next start clears those and nothing else.
TEST(RemoveLeftoverScripts, DeletesOnlyPlainFilesOfThePattern) {
  DnsEnv env;
  std::string dir = psScriptDir();
  ASSERT_FALSE(dir.empty());
  for (const char* name : {"vx-123.ps1", "vx-007.ps1", "vx-abc.ps1", "vx-1.ps1.bak", "keep.ps1"})
    ASSERT_TRUE(writeFile(joinPath(dir, name), "Write-Output 'x'\r\n")) << name;
  ASSERT_TRUE(makeDirs(joinPath(dir, "vx-55.ps1")));

  EXPECT_EQ(removeLeftoverScripts(), 2);
  for (const char* gone : {"vx-123.ps1", "vx-007.ps1"})
    EXPECT_FALSE(fileExists(joinPath(dir, gone))) << gone;
  for (const char* kept : {"vx-abc.ps1", "vx-1.ps1.bak", "keep.ps1", "vx-55.ps1"})
    EXPECT_TRUE(fileExists(joinPath(dir, kept))) << kept;
  EXPECT_EQ(removeLeftoverScripts(), 0);
  // On Windows the folder is shared by every test run in the prefix.
  for (const char* kept : {"vx-abc.ps1", "vx-1.ps1.bak", "keep.ps1"})
    removeFile(joinPath(dir, kept));
  std::filesystem::remove(std::filesystem::u8path(joinPath(dir, "vx-55.ps1")));
}

}  // namespace
}  // namespace vx
