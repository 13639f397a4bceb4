// The uninstaller's repair of a change of resolvers that a client ended by force left in place,
// run against ps-sim with a state file of the client's own format.
#include "setup/resolver_repair.h"

#include <gtest/gtest.h>

#include "client/base/base64.h"
#include "client/base/data_dir.h"
#include "client/context/context.h"
#include "platform/fs/data_protection.h"
#include "platform/fs/fs.h"
#include "tests/support/context_support.h"
#include "tests/support/ps_sim_fixture.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

using test::SimJson;

const char kOriginal7[] = "192.168.1.1,8.8.4.4";
const char kService[] = "127.77.0.2,127.77.0.3";
const char kSnapshot[] =
    R"([{"idx":12,"name":"","static":""},{"idx":7,"name":"","static":"192.168.1.1,8.8.4.4"}])";

// The two-adapter machine with both adapters on the service's resolvers, as a connect left it.
SimJson connectedMachine() {
  SimJson m = test::twoAdapterMachine();
  for (SimJson& a : m["adapters"]) a["nameServer"] = kService;
  return m;
}

class RestoreLeftResolvers : public ::testing::Test {
 protected:
  std::string dataDir() const { return joinPath(appData_.path(), "Verdanox"); }
  std::string statePath() const { return joinPath(dataDir(), "state.json"); }
  void writeState(const std::string& text) {
    ASSERT_TRUE(makeDirs(dataDir()));
    ASSERT_TRUE(writeFile(statePath(), text));
  }
  void expectUntouchedMachine() {
    EXPECT_EQ(sim.nameServer(12), kService);
    EXPECT_EQ(sim.nameServer(7), kService);
    EXPECT_TRUE(sim.runs().empty()) << sim.runs().dump();
  }

  test::TempDir appData_;
  test::ScopedEnv appDataEnv_{"AppData", appData_.path()};
  test::PsSim sim{connectedMachine()};
  ClientContext ctx;
};

TEST_F(RestoreLeftResolvers, PutsTheSnapshotBackAndKeepsEveryOtherField) {
  Result<std::string> blob = protect("session-token");
  ASSERT_TRUE(blob.ok()) << blob.error;
  State before;
  before.TokEnc = base64Encode(blob.value);
  before.Email = "a&b@example.com";
  before.IntroSeen = true;
  before.Welcome = true;
  before.Custom = std::vector<Custom>{{"home", "127.0.0.9", ""}};
  before.Selected = std::vector<std::string>{"c1", "pro-2"};
  before.Connected = true;
  before.Prev = kSnapshot;
  writeState(encodeState(before));

  restoreLeftResolvers(ctx);

  EXPECT_EQ(sim.nameServer(12), "");
  EXPECT_EQ(sim.nameServer(7), kOriginal7);
  const SimJson runs = sim.runs();
  ASSERT_FALSE(runs.empty());
  EXPECT_NE(runs[0]["script"].get<std::string>().find(
                "try { Set-DnsClientServerAddress -InterfaceIndex 12 -ResetServerAddresses } "
                "catch {}"),
            std::string::npos)
      << runs[0]["script"];
  EXPECT_EQ(runs[0]["args"][4], "-File") << "not the client's runner";

  State after;
  decodeState(test::slurp(statePath()), after);
  EXPECT_FALSE(after.Connected);
  EXPECT_EQ(after.Prev, "");
  EXPECT_EQ(after.Email, before.Email);
  EXPECT_TRUE(after.IntroSeen);
  EXPECT_TRUE(after.Welcome);
  EXPECT_EQ(after.Custom, before.Custom);
  EXPECT_EQ(after.Selected, before.Selected);
  // The token is protected afresh, so its text changes, but it is the same token.
  std::optional<std::string> kept = base64Decode(after.TokEnc);
  ASSERT_TRUE(kept.has_value()) << "tok_enc was dropped";
  Result<std::string> token = unprotect(*kept);
  ASSERT_TRUE(token.ok()) << token.error;
  EXPECT_EQ(token.value, "session-token");
}

// Whatever the uninstaller cannot read as a recorded change leaves machine and file alone.
TEST_F(RestoreLeftResolvers, NothingRecordedTouchesNothing) {
  const std::string snapshot = std::string(",\"prev\": ") + kSnapshot;
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"not JSON", "{\"connected\": true" + snapshot},
      {"not connected", "{\"connected\": false" + snapshot + "}"},
      {"connected without a snapshot", "{\"connected\": true}"},
      {"connected with an empty snapshot", "{\"connected\": true, \"prev\": []}"},
      {"connected with a snapshot that is no adapter list",
       "{\"connected\": true, \"prev\": \"\"}"},
      {"connected as a string", "{\"connected\": \"true\"" + snapshot + "}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClientContext ctx;  // each case is a fresh uninstaller process
    writeState(c.text);
    restoreLeftResolvers(ctx);
    expectUntouchedMachine();
    EXPECT_EQ(test::slurp(statePath()), c.text);
  }
}

TEST_F(RestoreLeftResolvers, NoStateFileCreatesNoDataFolder) {
  restoreLeftResolvers(ctx);
  expectUntouchedMachine();
  EXPECT_FALSE(fileExists(dataDir()));
}

TEST_F(RestoreLeftResolvers, StateThatCannotBeReadIsIgnored) {
  // A folder where the file should be: it exists but cannot be read as a file.
  ASSERT_TRUE(makeDirs(statePath()));
  restoreLeftResolvers(ctx);
  expectUntouchedMachine();
}

// A failed restore keeps the record, so a client installed later can still put things back.
TEST_F(RestoreLeftResolvers, FailedRestoreKeepsTheRecord) {
  State before;
  before.Email = "x@example.com";
  before.Connected = true;
  before.Prev = kSnapshot;
  const std::string text = encodeState(before);
  for (bool missingPowerShell : {false, true}) {
    SCOPED_TRACE(missingPowerShell ? "no PowerShell" : "script fails");
    ClientContext ctx;  // each case is a fresh uninstaller process
    writeState(text);
    if (missingPowerShell) {
      sim.hide();
    } else {
      sim.setFaults({{"exitCode", 1}});
    }
    restoreLeftResolvers(ctx);
    if (missingPowerShell) sim.unhide();
    sim.setFaults(SimJson::object());
    EXPECT_EQ(test::slurp(statePath()), text);
  }
}

}  // namespace
}  // namespace vx
