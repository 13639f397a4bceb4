// Uninstalling puts back the resolvers that the installed client had set, on the real
// executables under Wine: ps-sim is the system PowerShell, the installed client is started and
// driven through its local endpoint as its page would, and the uninstaller is the copy in the
// install folder, started as the uninstall entry starts it, with its boxes answered by script.
#include <windows.h>

#include <chrono>

#include <gtest/gtest.h>

#include "client/base/data_dir.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "platform/scoped_handle_win.h"
#include "platform/utf16_win.h"
#include "setup/flows.h"
#include "setup/system_ops.h"
#include "tests/integration/client_harness.h"
#include "tests/setup/e2e_support.h"

namespace vx {
namespace {

using Args = std::vector<std::string>;
using nlohmann::json;

// Adapter 12 starts automatic, adapter 7 hand-set (the harness's two-adapter machine).
constexpr char kOriginal7[] = "192.168.1.1,8.8.4.4";
// Loopback resolvers that never answer: connect then applies them all.
constexpr char kService[] = "127.77.0.2";

class UninstallOnWine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(makeDirs(local_));
    runHidden(systemToolPath("reg"), {"delete", kUninstallKey, "/f"}, ChildOutput::Discard);
  }

  // The setup program's environment: this test's folders and the scripted answers.
  Args env(const std::string& answers) const {
    return {"LOCALAPPDATA=" + local_, "APPDATA=" + h_.appData(), "VX_SETUP_BOXLOG=" + boxes_,
            "VX_SETUP_ANSWERS=" + answers};
  }

  // Installs, answering No to starting the client.
  void install() {
    ChildResult r = runHidden(e2e::besideTest("VerdanoxSetupScripted.exe"), {},
                              ChildOutput::Discard, env("6,7"));
    ASSERT_TRUE(r.started) << r.startError;
    ASSERT_TRUE(fileExists(paths_.exe));
    ASSERT_TRUE(fileExists(paths_.uninstaller));
    ASSERT_EQ(e2e::regValue("DisplayName"), "verdanox");
  }

  // Uninstalls with Yes and checks that the flow ran to its end: entry gone, the final box
  // shown, the install folder removed.
  void uninstallCompletes() {
    ChildResult r = runHidden(paths_.uninstaller, {"/uninstall"}, ChildOutput::Discard, env("6"));
    ASSERT_TRUE(r.started) << r.startError;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(e2e::regValue("DisplayName"), "<missing>");
    const std::string boxes = test::slurp(boxes_);
    const std::string last = "64|verdanox حذف شد.\n--\n";
    EXPECT_TRUE(boxes.size() >= last.size() && boxes.ends_with(last)) << boxes;
    EXPECT_TRUE(e2e::waitGone(paths_.dir, std::chrono::seconds(60)))
        << "the install folder is still there";
  }

  void expectPointedAt(const std::string& servers) {
    EXPECT_EQ(h_.sim().nameServer(12), servers);
    EXPECT_EQ(h_.sim().nameServer(7), servers);
  }

  test::TempDir tmp_;
  test::ClientHarness h_;
  std::string local_ = joinPath(tmp_.path(), "Local");
  std::string boxes_ = tmp_.file("boxes.txt");
  SetupPaths paths_ = setupPaths(local_, h_.appData());
};

TEST_F(UninstallOnWine, PutsAConnectedClientsAdaptersBackOnTheirOwnResolvers) {
  install();
  h_.clientExe = paths_.exe;
  ASSERT_TRUE(h_.startWithPage()) << h_.logText();
  ASSERT_EQ(h_.local("set", R"({"intro_seen":true,"selected":["c1"]})"), json({{"ok", true}}));
  ASSERT_EQ(h_.local("connect", json{{"servers", {kService}}}.dump()), json({{"ok", true}}));
  expectPointedAt(kService);
  json before = h_.stateJson();
  ASSERT_EQ(before.value("connected", false), true) << before;
  const std::size_t runsBefore = h_.sim().runs().size();

  uninstallCompletes();

  EXPECT_TRUE(h_.client.wait(std::chrono::seconds(10)).has_value())
      << "the uninstaller did not end the running client";
  EXPECT_EQ(h_.sim().nameServer(12), "");
  EXPECT_EQ(h_.sim().nameServer(7), kOriginal7);
  EXPECT_GT(h_.sim().runs().size(), runsBefore) << "the uninstaller ran no PowerShell script";
  json after = h_.stateJson();
  ASSERT_TRUE(after.is_object()) << test::slurp(h_.stateFile());
  EXPECT_EQ(after["connected"], false);
  EXPECT_FALSE(after.contains("prev"));
  // Everything else the client had saved is still there as it was.
  before.erase("connected");
  before.erase("prev");
  after.erase("connected");
  EXPECT_EQ(after, before);
}

TEST_F(UninstallOnWine, CompletesWhenNoClientEverRan) {
  install();
  uninstallCompletes();
  EXPECT_TRUE(h_.sim().runs().empty()) << h_.sim().runs().dump();
  EXPECT_FALSE(fileExists(h_.dataDir())) << "the uninstaller made a data folder";
}

TEST_F(UninstallOnWine, CompletesWhenTheStateFileCannotBeRead) {
  install();
  // A state that records a change, held open without sharing so that no one can read it.
  const std::string text =
      R"({"intro_seen": false, "welcome_pending": false, "custom": null, "selected": null, )"
      R"("connected": true, "prev": [{"idx": 12, "name": "", "static": ""}]})";
  ASSERT_TRUE(makeDirs(h_.dataDir()));
  ASSERT_TRUE(writeFile(h_.stateFile(), text));
  ScopedKernelHandle held(CreateFileW(widen(h_.stateFile()).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held.valid());
  uninstallCompletes();
  held.reset();
  EXPECT_TRUE(h_.sim().runs().empty()) << h_.sim().runs().dump();
  EXPECT_EQ(test::slurp(h_.stateFile()), text);
}

}  // namespace
}  // namespace vx
