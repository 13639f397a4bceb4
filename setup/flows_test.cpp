/*
 * Tests the setup flows against a Recorder that stands in for SetupOps: it answers boxes from a
 * script, logs every operation in order and reports every tool run as failed. A fixture builds the
 * install paths under a temporary folder, writes a fake setup program and holds a fake client
 * image. Each test runs a flow for real on the file system and then checks the written files, the
 * box texts, and the exact tool runs and their order.
 */
#include "setup/flows.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "setup/shortcut.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

using Args = std::vector<std::string>;

// Copies of the flows' texts, kept here so that a changed text in the flows fails the box
// comparisons.
const char kAskInstall[] =
    "verdanox روی این کامپیوتر نصب شود؟\n\nبعد از نصب، از دسکتاپ یا منوی Start باز "
    "می\u200cشود.";
const char kAskRun[] = "verdanox نصب شد.\nالان اجرا شود؟";
const char kAskRemove[] = "verdanox از این کامپیوتر حذف شود؟";
const char kRemoved[] = "verdanox حذف شد.";

// Records every operation and answers the boxes from a script (No once it runs out).
struct Recorder {
  explicit Recorder(std::vector<int> a) : answers(std::move(a)) {}
  std::vector<int> answers;
  std::vector<std::string> log;  // operations in order, one line each
  std::vector<std::pair<std::string, unsigned>> boxes;
  std::vector<std::pair<std::string, Args>> runs;
  std::vector<DetachedRun> detached;
  std::vector<std::string> launched;

  SetupOps ops() {
    SetupOps o;
    o.box = [this](const std::string& text, unsigned style) {
      boxes.emplace_back(text, style);
      log.push_back("box");
      // An empty script answers 7, the No the tests use, so a flow that asks more than expected
      // does not go on.
      const int a = answers.empty() ? 7 : answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      return a;
    };
    o.run = [this](const std::string& tool, const Args& args) {
      runs.emplace_back(tool, args);
      log.push_back("run " + tool);
      // Every run reports a failure, which the flows must not act on.
      return std::string("exit status 1");  // failures must not change the flow
    };
    o.detach = [this](const DetachedRun& r) {
      detached.push_back(r);
      log.push_back("detach");
    };
    o.launch = [this](const std::string& exe) {
      launched.push_back(exe);
      log.push_back("launch");
    };
    // Fake full paths, so the detached command can be compared with one built from the same names.
    o.toolPath = [](const std::string& tool) { return "SYS\\" + tool + ".exe"; };
    o.restoreResolvers = [this] { log.push_back("restore"); };
    return o;
  }
};

class SetupFlows : public ::testing::Test {
 protected:
  SetupFlows() {
    // The user's folders hold the characters that break naive quoting.
    local_ = joinPath(tmp_.path(), "Local App'Data & 100% (x)");
    roaming_ = joinPath(tmp_.path(), "Roaming");
    self_ = joinPath(tmp_.path(), "setup.exe");
    // The fake setup program holds a NUL byte, so its copy must be byte-exact; the length 13 keeps
    // the NUL and what follows it.
    writeFile(self_, std::string("SETUP\0PROGRAM", 13));
    in_.paths = setupPaths(local_, roaming_);
    // in_.image views image_, which lives in the fixture and is built before the constructor body
    // runs.
    in_.image = image_;
    in_.self = self_;
  }

  std::set<std::string> installedFiles() const {
    std::set<std::string> names;
    std::error_code ec;
    const std::string& d = in_.paths.dir;
    // The error_code overload yields an empty set for a missing folder instead of throwing; names
    // pass through u8string as UTF-8 bytes.
    for (auto& e : std::filesystem::directory_iterator(std::u8string(d.begin(), d.end()), ec)) {
      const std::u8string n = e.path().filename().u8string();
      names.insert(std::string(n.begin(), n.end()));
    }
    return names;
  }

  test::TempDir tmp_;
  std::string local_, roaming_, self_;
  std::string image_ = std::string("MZ\0\x90 client image", 17);
  SetupInput in_;
};

TEST_F(SetupFlows, InstallWritesFilesShortcutsAndEntryInOrder) {
  // Yes to installing and No to starting the client, so nothing is launched.
  Recorder r({kBoxYes, 7});
  EXPECT_EQ(runSetup({}, r.ops(), in_), 0);
  const SetupPaths& p = in_.paths;
  EXPECT_EQ(test::slurp(p.exe), image_);
  EXPECT_EQ(test::slurp(p.uninstaller), test::slurp(self_));
  EXPECT_EQ(installedFiles(), (std::set<std::string>{"Uninstall.exe", "Verdanox.exe"}));

  ASSERT_EQ(r.boxes.size(), 2u);
  EXPECT_EQ(r.boxes[0], std::make_pair(std::string(kAskInstall), kBoxAsk));
  EXPECT_EQ(r.boxes[1], std::make_pair(std::string(kAskRun), kBoxAsk));
  EXPECT_TRUE(r.launched.empty());

  // The key is spelled out rather than taken from kUninstallKey, so a change to it shows here.
  const std::string key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\verdanox";
  const std::vector<std::pair<std::string, Args>> want = {
      {"taskkill", {"/f", "/im", "Verdanox.exe"}},
      {"powershell.exe",
       {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
        bothShortcutsScript(ShortcutScripter(p.exe, p.dir), p.startLink)}},
      {"reg", {"add", key, "/v", "DisplayName", "/d", "verdanox", "/f"}},
      {"reg", {"add", key, "/v", "DisplayIcon", "/d", p.exe, "/f"}},
      {"reg", {"add", key, "/v", "Publisher", "/d", "Brindlecove team", "/f"}},
      {"reg", {"add", key, "/v", "InstallLocation", "/d", p.dir, "/f"}},
      {"reg",
       {"add", key, "/v", "UninstallString", "/d", "\"" + p.uninstaller + "\" /uninstall", "/f"}},
  };
  // The exact sequence is taskkill, one PowerShell run with the shortcut script, then the five reg
  // additions; the self copy and the client write happen without any run.
  EXPECT_EQ(r.runs, want);
  EXPECT_EQ(r.log.front(), "box");
  EXPECT_EQ(r.log.back(), "box");
  // The new client repairs a change of resolvers at its first start; the setup leaves them be.
  EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "restore"), 0);
}

TEST_F(SetupFlows, PathsFollowTheEnvironmentFolders) {
  const SetupPaths& p = in_.paths;
  EXPECT_EQ(p.dir, joinPath(joinPath(local_, "Programs"), "Verdanox"));
  EXPECT_EQ(p.exe, joinPath(p.dir, "Verdanox.exe"));
  EXPECT_EQ(p.uninstaller, joinPath(p.dir, "Uninstall.exe"));
  EXPECT_EQ(p.startLink, joinPath(joinPath(roaming_, "Microsoft\\Windows\\Start Menu\\Programs"),
                                  "verdanox.lnk"));
}

TEST_F(SetupFlows, YesAtTheLastQuestionStartsTheClient) {
  Recorder r({kBoxYes, kBoxYes});
  runSetup({}, r.ops(), in_);
  EXPECT_EQ(r.launched, Args{in_.paths.exe});
}

TEST_F(SetupFlows, NoAtTheFirstQuestionChangesNothing) {
  for (const Args& args : {Args{}, Args{"/uninstall"}}) {
    for (int answer : {7, 2, 0}) {  // No, a closed box, a failed box
      Recorder r({answer});
      runSetup(args, r.ops(), in_);
      // Only the first box is logged, for install and uninstall alike, and the install folder
      // never appears.
      EXPECT_EQ(r.log, Args{"box"}) << answer;
      EXPECT_FALSE(fileExists(in_.paths.dir));
    }
  }
}

// Installs twice, with a shorter image the second time.
TEST_F(SetupFlows, SecondInstallLeavesOneSetOfFiles) {
  Recorder first({kBoxYes, 7});
  runSetup({}, first.ops(), in_);
  // A shorter image over a longer one: the old bytes must not survive past the new end.
  const std::string newer = "MZ newer";
  in_.image = newer;
  Recorder second({kBoxYes, 7});
  runSetup({}, second.ops(), in_);
  // Passing means the old, longer file left no bytes past the new end.
  EXPECT_EQ(test::slurp(in_.paths.exe), newer);
  EXPECT_EQ(installedFiles(), (std::set<std::string>{"Uninstall.exe", "Verdanox.exe"}));
  // Shortcuts and entry are written in place again: the same runs, not added ones.
  EXPECT_EQ(second.runs, first.runs);
}

TEST_F(SetupFlows, UnwritableFolderIsReportedAndEndsTheFlow) {
  // LOCALAPPDATA is a file, so the install folder cannot be made below it.
  writeFile(local_, "not a folder");
  // The paths are rebuilt so that they lead below the file.
  in_.paths = setupPaths(local_, roaming_);
  Recorder r({kBoxYes, kBoxYes});
  runSetup({}, r.ops(), in_);
  ASSERT_EQ(r.boxes.size(), 2u);
  const std::string prefix = "ساخت پوشه نصب انجام نشد:\n";
  // rfind with position 0 matches only at the start, so this checks a prefix; the message must
  // also carry the error text after it.
  EXPECT_EQ(r.boxes[1].first.rfind(prefix, 0), 0u);
  EXPECT_GT(r.boxes[1].first.size(), prefix.size()) << "the system's error text is missing";
  EXPECT_EQ(r.boxes[1].second, kBoxError);
  EXPECT_EQ(r.runs.size(), 1u) << "only the client was stopped";
}

TEST_F(SetupFlows, UnwritableClientIsReportedAndEndsTheFlow) {
  // A folder at the client's path makes writing the client fail after the install folder exists.
  ASSERT_TRUE(makeDirs(in_.paths.exe));  // a folder where the client should go
  Recorder r({kBoxYes, kBoxYes});
  runSetup({}, r.ops(), in_);
  ASSERT_EQ(r.boxes.size(), 2u);
  const std::string prefix = "کپی برنامه انجام نشد:\n";
  EXPECT_EQ(r.boxes[1].first.rfind(prefix, 0), 0u);
  EXPECT_GT(r.boxes[1].first.size(), prefix.size());
  EXPECT_EQ(r.boxes[1].second, kBoxError);
  EXPECT_EQ(r.runs.size(), 1u);
  // The flow returns before the self copy, so no uninstaller is left.
  EXPECT_FALSE(fileExists(in_.paths.uninstaller));
}

TEST_F(SetupFlows, MissingSelfCopyIsIgnored) {
  in_.self = joinPath(tmp_.path(), "gone.exe");
  Recorder r({kBoxYes, 7});
  runSetup({}, r.ops(), in_);
  EXPECT_EQ(test::slurp(in_.paths.exe), image_);
  // Seven runs (taskkill, PowerShell, five reg) and both boxes show that the missing source
  // changed nothing else.
  EXPECT_EQ(r.runs.size(), 7u);
  EXPECT_EQ(r.boxes.size(), 2u);
}

TEST_F(SetupFlows, FirstArgumentChoosesTheFlow) {
  const struct {
    Args args;
    bool uninstall;
  } cases[] = {
      {{"/uninstall"}, true},
      {{"/UNINSTALL"}, true},
      {{"/Uninstall"}, true},
      {{"/uNiNsTaLl", "more"}, true},
      {{}, false},
      {{"uninstall"}, false},
      {{"x", "/uninstall"}, false},
      {{"/uninstallx"}, false},
      {{"-uninstall"}, false},
      {{""}, false},
  };
  for (const auto& c : cases) {
    // Answering No keeps each case to its first box, whose text tells which flow ran.
    Recorder r({7});
    runSetup(c.args, r.ops(), in_);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].first, c.uninstall ? kAskRemove : kAskInstall)
        << (c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(isUninstall(c.args), c.uninstall);
  }
}

TEST_F(SetupFlows, UninstallRemovesEverythingThenSaysSo) {
  Recorder r({kBoxYes});
  runSetup({"/uninstall"}, r.ops(), in_);
  const std::string key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\verdanox";
  const std::vector<std::pair<std::string, Args>> want = {
      {"taskkill", {"/f", "/im", "Verdanox.exe"}},
      {"powershell.exe",
       {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
        removeShortcutsScript(in_.paths.startLink)}},
      {"reg", {"delete", key, "/f"}},
  };
  EXPECT_EQ(r.runs, want);
  ASSERT_EQ(r.detached.size(), 1u);
  // Built with the same fake tool paths that the Recorder returns, so the arguments must match
  // exactly.
  const DetachedRun expected = delayedFolderRemoval(in_.paths.dir, "SYS\\cmd.exe", "SYS\\ping.exe");
  EXPECT_EQ(r.detached[0].program, "SYS\\cmd.exe");
  EXPECT_EQ(r.detached[0].args, expected.args);
  // The removal is expected to start in the folder above the install folder.
  EXPECT_EQ(r.detached[0].folder, joinPath(local_, "Programs"));
  // The resolvers go back once the client is ended and before anything is removed; the final
  // box comes after the removal has been started, which waits for this program.
  EXPECT_EQ(r.log, (Args{"box", "run taskkill", "restore", "run powershell.exe", "run reg",
                         "detach", "box"}));
  EXPECT_EQ(r.boxes.back(), std::make_pair(std::string(kRemoved), kBoxInfo));
}

}  // namespace
}  // namespace vx
