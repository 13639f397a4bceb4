// The watch for adapters that appear while connected: what it records and changes, what it
// leaves alone, and when it looks.
#include "client/dns/adapter_watch.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "client/base/data_dir.h"
#include "client/base/wake.h"
#include "client/context/context.h"
#include "client/dns/dns_test_support.h"
#include "client/dns/resolvers.h"
#include "tests/support/context_support.h"

namespace vx {
namespace {

using std::chrono::milliseconds;
using test::scriptsRun;
using test::SimJson;

constexpr char kOurs[] = "1.1.1.1";
constexpr char kOriginal7[] = "192.168.1.1,8.8.4.4";

std::string applyLine(int idx) {
  return "Set-DnsClientServerAddress -InterfaceIndex " + std::to_string(idx) +
         " -ServerAddresses @('" + kOurs + "')\r\n";
}

bool waitFor(const std::function<bool()>& pred) {
  return test::eventually(pred, std::chrono::seconds(30));
}

// The watch's thread lives as long as the process and may still be reading its context as a test
// ends, so the tests share one that never goes away.
ClientContext& watchContext() {
  static ClientContext& ctx = *new ClientContext;
  return ctx;
}

// Connected by this process to kOurs over the two-adapter machine, with a view of the machine
// that the test moves by hand. The record is put back and forgotten afterwards.
class Watched : public ::testing::Test {
 protected:
  void SetUp() override {
    setNetViewSource([this] {
      std::lock_guard lock(viewMu);
      return view;
    });
    MutexLock lock(ctx.stateMu);
    test::stateOf(ctx) = State{};
    ASSERT_EQ(applyDNSLocked(ctx, {kOurs}), "");
    keepConnectedLocked(ctx, {kOurs});
    connectRuns = env.sim.runs().size();
  }
  void TearDown() override {
    {
      MutexLock lock(ctx.stateMu);
      restoreDNSLocked(ctx);
      test::stateOf(ctx) = State{};
    }
    setNetViewSource({});
    setWatchPeriod(kWatchPeriod);
  }

  void plugIn(int idx, std::optional<std::string> nameServer) {
    env.sim.plugIn(idx, nameServer, 5);
  }
  void moveView(std::vector<std::int64_t> internet) {
    std::lock_guard lock(viewMu);
    view = NetView{std::move(internet)};
  }
  void takeUp() {
    MutexLock lock(ctx.stateMu);
    takeUpNewAdaptersLocked(ctx);
  }
  std::string prev() {
    MutexLock lock(ctx.stateMu);
    return test::stateOf(ctx).Prev;
  }

  ClientContext& ctx = watchContext();
  test::DnsEnv env;
  std::mutex viewMu;
  std::optional<NetView> view = NetView{{12, 7}};
  std::size_t connectRuns = 0;
};

// The new adapter is on record, and saved, before the one change script that names it alone;
// the others are not touched, and disconnect puts all three back.
TEST_F(Watched, NewAdapterIsRecordedBeforeItAloneGetsTheServers) {
  plugIn(20, "10.0.0.53");
  test::ScopedEnv watchState("VX_PS_SIM_WATCH", joinPath(dataDir(), "state.json"));
  takeUp();
  std::vector<std::string> scripts = scriptsRun(env.sim);
  ASSERT_EQ(scripts.size(), connectRuns + 3);  // query, change, flush
  EXPECT_EQ(scripts[connectRuns + 1], applyLine(20));
  EXPECT_EQ(scripts[connectRuns + 2], kFlushScript);
  const std::string want =
      R"([{"idx":12,"name":"","static":""},{"idx":7,"name":"","static":"192.168.1.1,8.8.4.4"},)"
      R"({"idx":20,"name":"","static":"10.0.0.53"}])";
  EXPECT_EQ(prev(), want);
  State atChange;
  decodeState(env.sim.runs()[connectRuns + 1]["watched"].get<std::string>(), atChange);
  EXPECT_EQ(atChange.Prev, want);
  EXPECT_EQ(env.sim.nameServer(20), kOurs);
  EXPECT_NE(env.log().find("new adapter 20: connected servers applied"), std::string::npos);

  // Already changed: the next query changes nothing.
  takeUp();
  EXPECT_EQ(env.sim.runs().size(), connectRuns + 4);

  MutexLock lock(ctx.stateMu);
  ASSERT_EQ(restoreDNSLocked(ctx), "");
  EXPECT_EQ(env.sim.nameServer(12), "");
  EXPECT_EQ(env.sim.nameServer(7), kOriginal7);
  EXPECT_EQ(env.sim.nameServer(20), "10.0.0.53");
}

// Whatever the new adapter holds, disconnect brings back what it had, never our servers.
TEST_F(Watched, WhatANewAdapterHeldIsWhatComesBack) {
  struct Case {
    int idx;
    std::optional<std::string> held;
    std::string recorded, back;
  } cases[] = {
      {21, "", "", ""},  // automatic
      {22, "10.1.1.1 10.1.1.2", "10.1.1.1 10.1.1.2", "10.1.1.1,10.1.1.2"},
      {23, std::nullopt, "", ""},  // unreadable: reads as automatic
      {24, kOurs, "", ""},         // ours, under a new index: automatic
  };
  for (const Case& c : cases) plugIn(c.idx, c.held);
  takeUp();
  std::optional<std::vector<Iface>> onRecord = decodeIfaces(prev());
  ASSERT_TRUE(onRecord.has_value());
  ASSERT_EQ(onRecord->size(), 6u);
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(cases[k].idx);
    EXPECT_EQ((*onRecord)[k + 2], (Iface{cases[k].idx, "", cases[k].recorded}));
    EXPECT_EQ(env.sim.nameServer(cases[k].idx), kOurs);
  }
  EXPECT_NE(env.log().find("adapter 24 holds servers of ours; recorded as automatic"),
            std::string::npos);
  MutexLock lock(ctx.stateMu);
  ASSERT_EQ(restoreDNSLocked(ctx), "");
  for (const Case& c : cases) EXPECT_EQ(env.sim.nameServer(c.idx), c.back) << c.idx;
}

// A failed change leaves the entry on record (a restore writes back what the adapter holds);
// the next query tries the change again without recording the adapter twice.
TEST_F(Watched, FailedChangeStaysOnRecordAndIsTriedAgain) {
  plugIn(20, "10.0.0.53");
  env.sim.setFaults({{"failInterfaces", {20}}});
  takeUp();
  EXPECT_EQ(env.sim.nameServer(20), "10.0.0.53");
  EXPECT_NE(env.log().find("new adapter 20: change failed: "), std::string::npos);
  std::string recorded = prev();
  EXPECT_NE(recorded.find(R"({"idx":20,"name":"","static":"10.0.0.53"})"), std::string::npos);

  env.sim.setFaults(SimJson::object());
  takeUp();
  EXPECT_EQ(env.sim.nameServer(20), kOurs);
  EXPECT_EQ(prev(), recorded);
}

// Changed adapters are never touched again: one that someone else set is logged once and left,
// one that went away keeps its entry and, back under its index, is restored on disconnect.
TEST_F(Watched, ChangedAdaptersAreLeftAloneAndGoneOnesStayOnRecord) {
  plugIn(20, "10.0.0.53");
  takeUp();
  std::string recorded = prev();
  env.sim.setNameServer(7, "9.9.9.9");
  env.sim.unplug(20);
  takeUp();
  takeUp();
  EXPECT_EQ(env.sim.nameServer(7), "9.9.9.9");
  std::string log = env.log();
  std::string line = "adapter 7 changed by someone else while connected; left alone";
  ASSERT_NE(log.find(line), std::string::npos);
  EXPECT_EQ(log.find(line), log.rfind(line));
  EXPECT_EQ(prev(), recorded);

  plugIn(20, kOurs);  // back, still holding our servers
  std::size_t before = env.sim.runs().size();
  takeUp();
  EXPECT_EQ(env.sim.runs().size(), before + 1);  // the query alone
  MutexLock lock(ctx.stateMu);
  ASSERT_EQ(restoreDNSLocked(ctx), "");
  EXPECT_EQ(env.sim.nameServer(20), "10.0.0.53");
  EXPECT_EQ(env.sim.nameServer(7), kOriginal7);
}

// A change on record that an earlier run left (its repair failed) has no servers in this
// process: nothing is given to new adapters.
TEST(AdapterWatch, NothingWithoutAConnectOfThisProcess) {
  ClientContext& ctx = watchContext();
  test::DnsEnv env;
  MutexLock lock(ctx.stateMu);
  test::stateOf(ctx) = State{};
  restoreDNSLocked(ctx);
  test::stateOf(ctx).Connected = true;
  test::stateOf(ctx).Prev = R"([{"idx":12,"name":"","static":""}])";
  takeUpNewAdaptersLocked(ctx);
  EXPECT_TRUE(env.sim.runs().empty());
  test::stateOf(ctx) = State{};
}

// The thread: a view that holds still starts no PowerShell; a changed one, found by the period,
// a notice or a wake-up, does; after disconnect nothing is watched.
TEST_F(Watched, TheViewDecidesWhenTheQueryRuns) {
  setWatchPeriod(milliseconds(20));
  checkAdaptersNow();                              // ends the wait of the period before
  std::this_thread::sleep_for(milliseconds(500));  // about 25 periods
  EXPECT_EQ(env.sim.runs().size(), connectRuns);

  plugIn(20, "10.0.0.53");
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(env.sim.runs().size(), connectRuns);  // the machine moved, the view not yet
  moveView({7, 12, 20});
  EXPECT_TRUE(waitFor([&] { return env.sim.nameServer(20) == kOurs; }));

  // A wake-up checks at once, whatever the period.
  setWatchPeriod(std::chrono::hours(1));
  std::this_thread::sleep_for(milliseconds(200));  // the thread is in its hour-long wait
  plugIn(30, "");
  moveView({7, 12, 20, 30});
  ctx.wake.notifyWake();
  EXPECT_TRUE(waitFor([&] { return env.sim.nameServer(30) == kOurs; }));

  {
    MutexLock lock(ctx.stateMu);
    ASSERT_EQ(restoreDNSLocked(ctx), "");
  }
  std::size_t after = env.sim.runs().size();
  plugIn(40, "");
  moveView({7, 12, 20, 30, 40});
  checkAdaptersNow();
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(env.sim.runs().size(), after);
  EXPECT_EQ(env.sim.nameServer(40), "");
}

}  // namespace
}  // namespace vx
