// Adapters that appear while the real client is connected: on the service soon after, and back
// exactly on disconnect; recorded before a switch changes them; and nothing run while nothing
// changes. Both views of the machine move: the in-process one (an adapter with a default route
// in the test's own network) and the simulated one that PowerShell reports.
#include <thread>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/fs/fs.h"
#include "tests/integration/client_harness.h"
#include "tests/support/net_lab.h"

namespace vx::test {
namespace {

using nlohmann::json;
using std::chrono::seconds;

const std::string kUp = answeringLoopback();
constexpr char kSilent[] = "127.77.0.2";
constexpr char kOriginal7[] = "192.168.1.1,8.8.4.4";

// The recorded entry of an adapter in state.json, null when there is none.
json recordedEntry(const ClientHarness& h, std::int64_t idx) {
  json st = h.stateJson();
  if (!st.is_object() || !st.contains("prev") || !st["prev"].is_array()) return nullptr;
  for (const json& e : st["prev"]) {
    if (e.value("idx", std::int64_t{-1}) == idx) return e;
  }
  return nullptr;
}

class ClientAdapters : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!lab.ok()) GTEST_SKIP() << lab.why();
    // The two adapters of the simulated machine have their routes in the in-process view too.
    ASSERT_GT(lab.addAdapter("vxeth", 25), 0);
    ASSERT_GT(lab.addAdapter("vxwifi", 35), 0);
    ASSERT_TRUE(up.ok()) << "cannot bind UDP port 53 on " << kUp;
  }

  // An adapter appears: its settings exist before its default route does.
  void plugIn(std::int64_t idx, std::optional<std::string> held, const std::string& name) {
    h.sim().plugIn(idx, std::move(held));
    ASSERT_GT(lab.addAdapter(name, 50), 0);
  }
  void unplug(std::int64_t idx, const std::string& name) {
    ASSERT_TRUE(lab.removeAdapter(name));
    h.sim().unplug(idx);
  }
  json connect(const json& servers) {
    return h.local("connect", json{{"servers", servers}}.dump());
  }
  // How many adapter queries PowerShell has answered.
  std::size_t queries() {
    std::size_t n = 0;
    for (const SimJson& r : h.sim().runs()) {
      n += r["script"].get<std::string>().find("Get-NetRoute") != std::string::npos;
    }
    return n;
  }
  // Waits, generously, for an adapter query after the first count.
  bool anotherQuery(std::size_t count) {
    return eventually([&] { return queries() > count; }, seconds(30));
  }
  void expectTwoBack() {
    EXPECT_EQ(h.sim().nameServer(12), "");
    EXPECT_EQ(h.sim().nameServer(7), kOriginal7);
  }

  NetLab lab;  // first: the responder, the client and its tools all live in the lab's network
  DnsResponder up{kUp};
  ClientHarness h;
};

TEST_F(ClientAdapters, ThirdAdapterGetsTheServersAndComesBackOnDisconnect) {
  ASSERT_TRUE(h.startWithPage());
  struct Case {
    const char* what;
    std::int64_t idx;
    std::optional<std::string> held;
    bool vanishes;
  } cases[] = {
      {"hand-set resolvers", 3, "10.0.0.53,10.0.0.54", false},
      {"automatic resolvers", 4, "", false},
      {"vanishes and returns before the disconnect", 5, "10.0.0.53", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(connect({kUp}), json({{"ok", true}}));
    int flushes = h.sim().flushes();
    plugIn(c.idx, c.held, "vxnew");
    // Handled: changed, logged, and the cache flushed after it.
    std::string handled = "new adapter " + std::to_string(c.idx) + ": connected servers applied";
    ASSERT_TRUE(eventually(
        [&] {
          return h.sim().nameServer(c.idx) == kUp && h.sim().flushes() > flushes &&
                 h.logText().find(handled) != std::string::npos;
        },
        seconds(30)))
        << h.logText();
    EXPECT_EQ(recordedEntry(h, c.idx), json({{"idx", c.idx}, {"name", ""}, {"static", *c.held}}));
    if (c.vanishes) {
      std::size_t asked = queries();
      unplug(c.idx, "vxnew");
      ASSERT_TRUE(anotherQuery(asked)) << h.logText();
      // Back under its index, its registry value still holding our servers.
      asked = queries();
      plugIn(c.idx, kUp, "vxnew");
      ASSERT_TRUE(anotherQuery(asked)) << h.logText();
      EXPECT_EQ(recordedEntry(h, c.idx)["static"], *c.held);
    }
    ASSERT_EQ(h.local("disconnect"), json({{"ok", true}}));
    expectTwoBack();
    EXPECT_EQ(h.sim().nameServer(c.idx), *c.held);
    unplug(c.idx, "vxnew");
  }
}

// Appeared where the watch cannot see it (only PowerShell lists it): the switch finds it, and
// it is on record before the switch's change script runs.
TEST_F(ClientAdapters, SwitchAfterAThirdAppearedRecordsItBeforeChangingIt) {
  ScopedEnv watched("VX_PS_SIM_WATCH", h.stateFile());
  ASSERT_TRUE(h.startWithPage());
  ASSERT_EQ(connect({kUp}), json({{"ok", true}}));
  h.sim().plugIn(3, "10.0.0.53");
  std::size_t before = h.sim().runs().size();
  ASSERT_EQ(connect({kSilent}), json({{"ok", true}}));
  EXPECT_EQ(h.sim().nameServer(3), kSilent);
  json runs = h.sim().runs();
  ASSERT_GT(runs.size(), before + 1);
  std::string change = runs[before + 1]["script"];
  ASSERT_NE(change.find("-InterfaceIndex 3 -ServerAddresses"), std::string::npos) << change;
  json atChange = json::parse(runs[before + 1]["watched"].get<std::string>(), nullptr, false);
  ASSERT_TRUE(atChange.is_object());
  bool recorded = false;
  for (const json& e : atChange["prev"]) {
    recorded |= e == json({{"idx", 3}, {"name", ""}, {"static", "10.0.0.53"}});
  }
  EXPECT_TRUE(recorded) << atChange.dump();
  ASSERT_EQ(h.local("disconnect"), json({{"ok", true}}));
  expectTwoBack();
  EXPECT_EQ(h.sim().nameServer(3), "10.0.0.53");
}

// Connected and idle for ten periods of the in-process check, with an interface coming up that
// carries no internet (no default route): no PowerShell at all. Then an adapter does appear,
// which shows the watch was there all along.
TEST_F(ClientAdapters, IdleConnectedClientStartsNoPowerShell) {
  ASSERT_TRUE(h.startWithPage());
  ASSERT_EQ(connect({kUp}), json({{"ok", true}}));
  std::size_t runs = h.sim().runs().size();
  std::this_thread::sleep_for(seconds(4));
  ASSERT_GT(lab.addLink("vxbt"), 0);
  std::this_thread::sleep_for(seconds(16));
  EXPECT_EQ(h.sim().runs().size(), runs) << h.sim().runs().back()["script"];
  EXPECT_TRUE(h.client.running());

  plugIn(3, "", "vxnew");
  EXPECT_TRUE(eventually([&] { return h.sim().nameServer(3) == kUp; }, seconds(30)));
}

}  // namespace
}  // namespace vx::test
