// The setup program's real flows under Wine: only the message boxes are answered by script.
// The tools are the system's own (reg, cmd, taskkill, ping); powershell.exe is a recorder put
// in the system folder. The test runs in a Wine prefix of its own (see CMakeLists.txt), so
// that "taskkill /im Verdanox.exe" cannot end another test's client.
#include <chrono>

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "setup/flows.h"
#include "setup/shortcut.h"
#include "setup/system_ops.h"
#include "tests/setup/e2e_support.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

using Args = std::vector<std::string>;
using e2e::besideTest;
using e2e::regValue;
using e2e::waitGone;

// Replaces the system's powershell.exe with the recorder for the test's life.
class RecorderAsPowerShell {
 public:
  // Saves the existing powershell.exe bytes, if there are any, so that the destructor can restore
  // them. When there was no original, the destructor deletes the recorder instead.
  RecorderAsPowerShell() : target_(systemToolPath("powershell.exe")) {
    had_ = readFile(target_, original_);
    std::string recorder;
    // The recorder is found relative to the test executable, two folders up, under tools\standins.
    EXPECT_TRUE(readFile(besideTest("..\\..\\tools\\standins\\vx_ps_record.exe"), recorder));
    EXPECT_TRUE(writeFile(target_, recorder)) << target_;
  }
  ~RecorderAsPowerShell() {
    if (had_)
      writeFile(target_, original_);
    else
      removeFile(target_);
  }

 private:
  std::string target_, original_;
  bool had_ = false;
};

// Parses the recorder's log. Each argument is the lines before a "--" line, joined with newlines,
// and each "==" line starts a new run. runs begins with one run, so the pop_back drops the empty
// run opened by the last "==". Example: "a\n--\nb\n--\n==\n" gives {{"a","b"}}, and an empty file
// gives no runs.
std::vector<Args> recordedRuns(const std::string& file) {
  std::vector<Args> runs(1);
  std::string text = test::slurp(file), line, arg;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t nl = text.find('\n', at);
    line = text.substr(at, nl - at);
    // A last line without a newline takes the rest of the text and ends the loop.
    at = nl == std::string::npos ? text.size() : nl + 1;
    if (line == "==") {
      runs.emplace_back();
    } else if (line == "--") {
      // arg keeps a newline after every line, so its last character is cut off. An argument with
      // no lines becomes an empty string.
      runs.back().push_back(arg.substr(0, arg.empty() ? 0 : arg.size() - 1));
      arg.clear();
    } else {
      arg += line + "\n";
    }
  }
  runs.pop_back();
  return runs;
}

TEST(SetupOnWine, InstallThenUninstallUnderAnAwkwardFolder) {
  test::TempDir tmp;
  // The install root holds an apostrophe, an ampersand, percent signs and parentheses, which
  // PowerShell and cmd quoting treat specially.
  const std::string local = joinPath(tmp.path(), "Local O'Brien & 100%PATH% (a)");
  const std::string roaming = joinPath(tmp.path(), "Roaming");
  ASSERT_TRUE(makeDirs(local));
  ASSERT_TRUE(makeDirs(joinPath(roaming, "Microsoft\\Windows\\Start Menu\\Programs")));
  const SetupPaths p = setupPaths(local, roaming);
  const std::string boxes = tmp.file("boxes.txt"), ps = tmp.file("ps.txt");
  RecorderAsPowerShell recorder;
  // Deletes any uninstall entry left behind so that the registry checks see only this run. The
  // result is ignored because the key may not exist.
  runHidden(systemToolPath("reg"), {"delete", kUninstallKey, "/f"}, ChildOutput::Discard);

  const Args env{"LOCALAPPDATA=" + local, "APPDATA=" + roaming, "VX_SETUP_BOXLOG=" + boxes,
                 "VX_PS_RECORD=" + ps};
  Args installEnv = env;
  // 6 and 7 are the Yes and No button numbers: Yes to installing, No to starting the client now.
  installEnv.push_back("VX_SETUP_ANSWERS=6,7");
  const std::string setupExe = besideTest("VerdanoxSetupScripted.exe");
  ChildResult install = runHidden(setupExe, {}, ChildOutput::Discard, installEnv);
  ASSERT_TRUE(install.started) << install.startError;
  EXPECT_EQ(install.exitCode, 0);

  std::string client, setup;
  ASSERT_TRUE(readFile(besideTest("..\\..\\client\\Verdanox.exe"), client));
  ASSERT_TRUE(readFile(setupExe, setup));
  EXPECT_TRUE(test::slurp(p.exe) == client) << "the installed client differs from the build's";
  EXPECT_TRUE(test::slurp(p.uninstaller) == setup) << "Uninstall.exe is not the setup program";
  EXPECT_EQ(regValue("DisplayName"), "verdanox");
  EXPECT_EQ(regValue("DisplayIcon"), p.exe);
  EXPECT_EQ(regValue("Publisher"), "Brindlecove team");
  EXPECT_EQ(regValue("InstallLocation"), p.dir);
  EXPECT_EQ(regValue("UninstallString"), "\"" + p.uninstaller + "\" /uninstall");

  const std::string script = bothShortcutsScript(ShortcutScripter(p.exe, p.dir), p.startLink);
  // Inside the script the apostrophe is doubled, as PowerShell single-quoted strings require,
  // while &, % and the parentheses are left as written.
  EXPECT_NE(script.find("O''Brien & 100%PATH% (a)"), std::string::npos);
  const Args head{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command"};
  Args want = head;
  want.push_back(script);
  // The install must cause exactly one PowerShell run, with the shortcut script as the argument
  // after -Command.
  EXPECT_EQ(recordedRuns(ps), std::vector<Args>{want});

  // The uninstaller is the copy in the install folder, started as the entry starts it.
  Args removeEnv = env;
  // A single Yes answers the removal question. Any later box gets 7, the value returned once the
  // answers run out.
  removeEnv.push_back("VX_SETUP_ANSWERS=6");
  ChildResult uninstall = runHidden(p.uninstaller, {"/uninstall"}, ChildOutput::Discard, removeEnv);
  ASSERT_TRUE(uninstall.started) << uninstall.startError;
  EXPECT_EQ(uninstall.exitCode, 0);
  EXPECT_EQ(regValue("DisplayName"), "<missing>");
  ChildResult key =
      runHidden(systemToolPath("reg"), {"query", kUninstallKey}, ChildOutput::Capture);
  // A failing reg query on the key itself shows that the whole entry is gone, not just
  // DisplayName.
  EXPECT_NE(key.exitCode, 0) << "the uninstall entry is still there:\n" << key.out;
  want = head;
  want.push_back(removeShortcutsScript(p.startLink));
  const std::vector<Args> runs = recordedRuns(ps);
  // The recorder's log accumulates across both programs, so run 0 is the install's and run 1 is
  // the uninstaller's.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1], want);
  // The uninstaller itself lives in this folder, so the folder's removal is polled for, up to a
  // minute, rather than checked at once.
  EXPECT_TRUE(waitGone(p.dir, std::chrono::seconds(60))) << "the install folder is still there";
  // The LOCALAPPDATA root given to setup must still exist after the removal.
  EXPECT_TRUE(fileExists(local)) << "removal went past the install folder";

  // Each box is logged as style|text followed by "--", in the order shown. 36 is a Yes/No question
  // and 64 is an information notice.
  EXPECT_EQ(test::slurp(boxes),
            "36|verdanox روی این کامپیوتر نصب شود؟\n\nبعد از نصب، از دسکتاپ یا منوی Start باز "
            "می\u200cشود.\n--\n"
            "36|verdanox نصب شد.\nالان اجرا شود؟\n--\n"
            "36|verdanox از این کامپیوتر حذف شود؟\n--\n"
            "64|verdanox حذف شد.\n--\n");
}

}  // namespace
}  // namespace vx
