// Applying and restoring resolvers: the script texts, and whole flows against ps-sim.
#include "client/dns/resolvers.h"

#include <gtest/gtest.h>

#include "client/base/data_dir.h"
#include "client/context/context.h"
#include "client/dns/dns_test_support.h"
#include "tests/support/context_support.h"

namespace vx {
namespace {

using test::DnsEnv;
using test::scriptsRun;
using test::SimJson;

const char kSnapshot[] =
    R"([{"idx":12,"name":"","static":""},{"idx":7,"name":"","static":"192.168.1.1,8.8.4.4"}])";

TEST(ResolverScripts, ApplyLinesByteForByte) {
  std::vector<Iface> two = {{12, "", ""}, {7, "", "x"}};
  EXPECT_EQ(
      applyScript(two, {"1.1.1.1", "1.0.0.1"}),
      "Set-DnsClientServerAddress -InterfaceIndex 12 -ServerAddresses @('1.1.1.1','1.0.0.1')\n"
      "Set-DnsClientServerAddress -InterfaceIndex 7 -ServerAddresses @('1.1.1.1','1.0.0.1')\n");
  EXPECT_EQ(applyScript({{3, "", ""}}, {"1.1.1.1"}),
            "Set-DnsClientServerAddress -InterfaceIndex 3 -ServerAddresses @('1.1.1.1')\n");
  EXPECT_EQ(std::string(kFlushScript), "Clear-DnsClientCache; ipconfig /flushdns | Out-Null");
}

TEST(ResolverScripts, RestoreSplitting) {
  struct Case {
    const char* text;
    std::vector<std::string> want;
  } cases[] = {
      {"8.8.8.8 8.8.4.4", {"8.8.8.8", "8.8.4.4"}},
      {"8.8.8.8,,8.8.4.4;", {"8.8.8.8", "8.8.4.4"}},
      {"  1.1.1.1;;; 9.9.9.9 ,  ", {"1.1.1.1", "9.9.9.9"}},
      {"1.1.1.1,fe80::1,2001:db8::53", {"1.1.1.1", "fe80::1", "2001:db8::53"}},
      {"1.1.1.1,dns.example,300.1.1.1,1.1.1", {"1.1.1.1"}},
      {"1.1.1.1\t8.8.8.8", {}},  // a tab is not a separator, so the piece is no address
      {"', 1.1.1.1", {"1.1.1.1"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(splitStatic(c.text), c.want);
  }
}

TEST(ResolverScripts, RestoreLines) {
  std::vector<Iface> list = {{12, "", ""},
                             {7, "", " 8.8.8.8 8.8.4.4 "},
                             {5, "", "bogus;text"},
                             {4, "", "  "},
                             {9, "", "8.8.8.8,,8.8.4.4;"}};
  EXPECT_EQ(restoreScript(list),
            "try { Set-DnsClientServerAddress -InterfaceIndex 12 -ResetServerAddresses } catch {}\n"
            "try { Set-DnsClientServerAddress -InterfaceIndex 7 -ServerAddresses "
            "@('8.8.8.8','8.8.4.4') } catch {}\n"
            "try { Set-DnsClientServerAddress -InterfaceIndex 4 -ResetServerAddresses } catch {}\n"
            "try { Set-DnsClientServerAddress -InterfaceIndex 9 -ServerAddresses "
            "@('8.8.8.8','8.8.4.4') } catch {}\n");
}

// Points every adapter of the simulated machine at servers, as a change would have.
void pointAllAt(test::PsSim& sim, const std::string& servers) {
  SimJson m = sim.machine();
  for (SimJson& a : m["adapters"]) a["nameServer"] = servers;
  sim.setMachine(m);
}

// A context of the test's own, its record locked for the whole test; whatever the test leaves
// changed on the simulated machine is put back afterwards.
class Recorded : public ::testing::Test {
 protected:
  void TearDown() override {
    st = State{};
    restore();
  }
  // The change functions on the record the fixture holds locked.
  std::string apply(const std::vector<std::string>& servers) {
    ctx.stateMu.assertHeld();
    return applyDNSLocked(ctx, servers);
  }
  std::string restore() {
    ctx.stateMu.assertHeld();
    return restoreDNSLocked(ctx);
  }
  State saved() const {
    State out;
    decodeState(env.stateFile(), out);
    return out;
  }
  DnsEnv env;
  ClientContext ctx;
  MutexLock lock{ctx.stateMu};
  State& st = test::stateOf(ctx);
};

using ApplyDNS = Recorded;

// The change is on record (saved) before the change script runs, so a kill at any later moment
// leaves something for the next start to restore.
TEST_F(ApplyDNS, RecordsTheSnapshotBeforeChangingAnything) {
  test::ScopedEnv watch("VX_PS_SIM_WATCH", joinPath(dataDir(), "state.json"));
  ASSERT_EQ(apply({"1.1.1.1", "1.0.0.1"}), "");
  EXPECT_TRUE(st.Connected);
  EXPECT_EQ(st.Prev, kSnapshot);
  EXPECT_EQ(env.sim.nameServer(12), "1.1.1.1,1.0.0.1");
  EXPECT_EQ(env.sim.nameServer(7), "1.1.1.1,1.0.0.1");
  EXPECT_EQ(env.sim.flushes(), 1);

  SimJson runs = env.sim.runs();
  ASSERT_EQ(runs.size(), 3u);  // query, change, flush
  EXPECT_EQ(
      scriptsRun(env.sim)[1],
      "Set-DnsClientServerAddress -InterfaceIndex 12 -ServerAddresses @('1.1.1.1','1.0.0.1')\r\n"
      "Set-DnsClientServerAddress -InterfaceIndex 7 -ServerAddresses @('1.1.1.1','1.0.0.1')\r\n");
  ASSERT_TRUE(runs[1]["watched"].is_string()) << "no state file when the change ran";
  State atChange;
  decodeState(runs[1]["watched"].get<std::string>(), atChange);
  EXPECT_TRUE(atChange.Connected);
  EXPECT_EQ(SimJson::parse(atChange.Prev), SimJson::parse(kSnapshot));
  EXPECT_TRUE(saved().Connected);
}

TEST_F(ApplyDNS, ChangeWhileConnectedKeepsTheFirstSnapshot) {
  ASSERT_EQ(apply({"1.1.1.1"}), "");
  ASSERT_EQ(apply({"9.9.9.9", "149.112.112.112"}), "");
  EXPECT_EQ(st.Prev, kSnapshot);
  EXPECT_EQ(env.sim.nameServer(7), "9.9.9.9,149.112.112.112");
  // Connected but with no snapshot on record: the current settings become the snapshot, except
  // servers of ours, which are no adapter's own and go on record as automatic.
  st.Prev.clear();
  SimJson m = env.sim.machine();
  m["adapters"][0]["nameServer"] = "10.0.0.53";
  env.sim.setMachine(m);
  ASSERT_EQ(apply({"1.1.1.1"}), "");
  EXPECT_EQ(st.Prev,
            R"([{"idx":12,"name":"","static":"10.0.0.53"},{"idx":7,"name":"","static":""}])");
}

// A switch records the adapters that appeared since the first change before it changes them;
// one that holds servers this process applied (it came back under a new index) goes on record
// as automatic. Disconnect then puts every one of them back.
TEST_F(ApplyDNS, SwitchRecordsAdaptersThatAppearedSinceTheFirstChange) {
  ASSERT_EQ(apply({"1.1.1.1"}), "");
  env.sim.plugIn(20, "10.0.0.53");
  env.sim.plugIn(21, "1.1.1.1");
  env.sim.plugIn(22, "");
  test::ScopedEnv watch("VX_PS_SIM_WATCH", joinPath(dataDir(), "state.json"));

  ASSERT_EQ(apply({"9.9.9.9"}), "");
  const std::string want =
      R"([{"idx":12,"name":"","static":""},{"idx":7,"name":"","static":"192.168.1.1,8.8.4.4"},)"
      R"({"idx":20,"name":"","static":"10.0.0.53"},{"idx":21,"name":"","static":""},)"
      R"({"idx":22,"name":"","static":""}])";
  EXPECT_EQ(st.Prev, want);
  for (int idx : {12, 7, 20, 21, 22}) EXPECT_EQ(env.sim.nameServer(idx), "9.9.9.9") << idx;
  SimJson runs = env.sim.runs();
  ASSERT_GE(runs.size(), 5u);
  ASSERT_TRUE(runs[4]["watched"].is_string()) << "no state file when the switch ran";
  State atChange;
  decodeState(runs[4]["watched"].get<std::string>(), atChange);
  EXPECT_EQ(atChange.Prev, want);
  EXPECT_NE(env.log().find("adapter 21 holds servers of ours; recorded as automatic"),
            std::string::npos);

  // A second switch finds nothing new to record and saves nothing.
  std::string savedBefore = env.stateFile();
  ASSERT_EQ(apply({"1.1.1.1"}), "");
  EXPECT_EQ(st.Prev, want);
  EXPECT_EQ(env.stateFile(), savedBefore);

  ASSERT_EQ(restore(), "");
  EXPECT_EQ(env.sim.nameServer(12), "");
  EXPECT_EQ(env.sim.nameServer(7), "192.168.1.1,8.8.4.4");
  EXPECT_EQ(env.sim.nameServer(20), "10.0.0.53");
  EXPECT_EQ(env.sim.nameServer(21), "");
  EXPECT_EQ(env.sim.nameServer(22), "");
}

TEST_F(ApplyDNS, NoAdapterChangesAndRecordsNothing) {
  env.sim.setMachine({{"adapters", SimJson::array()}, {"routes", SimJson::array()}});
  setFallbackTarget("");
  std::string err = apply({"1.1.1.1"});
  setFallbackTarget("8.8.8.8");
  EXPECT_EQ(err, "no_adapter");
  EXPECT_EQ(env.sim.runs().size(), 1u);  // only the query
  EXPECT_FALSE(st.Connected);
  EXPECT_EQ(env.stateFile(), "<missing>");
}

// A line failing partway leaves the earlier adapters changed: they are put back and the record
// made for the change is withdrawn.
TEST_F(ApplyDNS, FailingInterfacePutsTheEarlierAdaptersBackAndWithdrawsTheRecord) {
  env.sim.setFaults({{"failInterfaces", {7}}});
  std::string err = apply({"1.1.1.1"});
  EXPECT_EQ(err.rfind("Set-DnsClientServerAddress : ", 0), 0u) << err;
  EXPECT_EQ(err.substr(err.size() - 14), " exit status 1");
  EXPECT_EQ(env.sim.nameServer(12), "");
  EXPECT_EQ(env.sim.nameServer(7), "192.168.1.1,8.8.4.4");
  std::vector<std::string> scripts = scriptsRun(env.sim);
  ASSERT_EQ(scripts.size(), 5u);  // query, change, query again, put back, flush
  EXPECT_EQ(scripts[3],
            "try { Set-DnsClientServerAddress -InterfaceIndex 12 -ResetServerAddresses } catch "
            "{}\r\n");
  EXPECT_FALSE(st.Connected);
  EXPECT_EQ(st.Prev, "");
  EXPECT_FALSE(saved().Connected);
}

// Failing on the second of three adapters: the third was never changed, and its hand-set
// servers, which read as empty here, must not be reset to automatic.
TEST_F(ApplyDNS, RollbackLeavesAdaptersAfterTheFailingLineAlone) {
  env.sim.setMachine({{"adapters",
                       {test::simAdapter(3, "Up", ""), test::simAdapter(4, "Up", "10.0.0.1"),
                        test::simAdapter(5, "Up", std::nullopt)}},
                      {"routes", SimJson::array()},
                      {"faults", {{"failInterfaces", {4}}}}});
  EXPECT_NE(apply({"1.1.1.1"}), "");
  EXPECT_EQ(env.sim.nameServer(3), "");
  EXPECT_EQ(env.sim.nameServer(4), "10.0.0.1");
  EXPECT_EQ(env.sim.nameServer(5), "<none>");  // untouched, still unreadable
  for (const std::string& script : scriptsRun(env.sim))
    EXPECT_EQ(script.find("-InterfaceIndex 5 -Reset"), std::string::npos) << script;
  EXPECT_FALSE(st.Connected);
}

TEST_F(ApplyDNS, FailureWhileConnectedKeepsTheSnapshotForTheRestore) {
  st.Connected = true;
  st.Prev = kSnapshot;
  env.sim.setFaults({{"failInterfaces", {7}}});
  EXPECT_NE(apply({"1.1.1.1"}), "");
  EXPECT_EQ(scriptsRun(env.sim).size(), 2u);  // query and change: the recorded restore will undo
  EXPECT_TRUE(st.Connected);
  EXPECT_EQ(st.Prev, kSnapshot);
}

TEST(ChangedSince, AdaptersThatDifferOrWentAway) {
  std::vector<Iface> before = {{12, "", ""}, {7, "", "10.0.0.1"}, {5, "", ""}};
  struct Case {
    std::vector<Iface> now;
    std::vector<std::int64_t> changed;
  } cases[] = {
      {before, {}},
      {{{5, "", ""}, {7, "", "10.0.0.1"}, {12, "", ""}}, {}},  // order does not matter
      {{{12, "", "1.1.1.1"}, {7, "", "10.0.0.1"}, {5, "", ""}}, {12}},
      {{{12, "", "1.1.1.1"}, {7, "", "1.1.1.1"}}, {12, 7, 5}},
      {{}, {12, 7, 5}},
  };
  for (const Case& c : cases) {
    std::vector<std::int64_t> got;
    for (const Iface& i : changedSince(before, c.now)) got.push_back(i.Idx);
    EXPECT_EQ(got, c.changed) << c.now.size();
  }
}

TEST(RestoreDNS, FromTheSnapshot) {
  DnsEnv env;
  pointAllAt(env.sim, "1.1.1.1");
  EXPECT_EQ(restoreDNS(kSnapshot), "");
  EXPECT_EQ(env.sim.nameServer(12), "");
  EXPECT_EQ(env.sim.nameServer(7), "192.168.1.1,8.8.4.4");
  EXPECT_EQ(env.sim.flushes(), 1);
}

TEST(RestoreDNS, UnusableSnapshotResetsEveryAdapter) {
  for (const char* prev : {"", "[]", "not json", "{\"idx\":7}"}) {
    SCOPED_TRACE(prev);
    DnsEnv env;
    pointAllAt(env.sim, "1.1.1.1");
    EXPECT_EQ(restoreDNS(prev), "");
    EXPECT_EQ(env.sim.nameServer(12), "");
    EXPECT_EQ(env.sim.nameServer(7), "");
  }
}

TEST(RestoreDNS, NothingToRestoreWithoutAdapters) {
  DnsEnv env({{"adapters", SimJson::array()}, {"routes", SimJson::array()}});
  setFallbackTarget("");
  EXPECT_EQ(restoreDNS("[]"), "");
  setFallbackTarget("8.8.8.8");
  EXPECT_EQ(env.sim.runs().size(), 1u);
}

TEST(RestoreDNS, OneFailingAdapterDoesNotStopTheOthers) {
  DnsEnv env;
  pointAllAt(env.sim, "1.1.1.1");
  env.sim.setFaults({{"failInterfaces", {12}}});
  const std::string prev =
      R"([{"idx":12,"name":"","static":""},{"idx":99,"name":"","static":""},{"idx":7,"name":"","static":"192.168.1.1,8.8.4.4"}])";
  EXPECT_EQ(restoreDNS(prev), "");
  EXPECT_EQ(env.sim.nameServer(12), "1.1.1.1");
  EXPECT_EQ(env.sim.nameServer(7), "192.168.1.1,8.8.4.4");
}

TEST(RestoreDNS, ScriptThatCannotRunIsAnError) {
  DnsEnv env;
  env.sim.hide();
  std::string err = restoreDNS(kSnapshot);
  env.sim.unhide();
  EXPECT_FALSE(err.empty());
}

TEST(RestoreDNSLocked, StateFlow) {
  ClientContext ctx;
  DnsEnv env;
  MutexLock lock(ctx.stateMu);
  State& st = test::stateOf(ctx);

  // Not connected: no script, but the state is saved cleared.
  st = State{};
  st.Prev = "stale";
  EXPECT_EQ(restoreDNSLocked(ctx), "");
  EXPECT_TRUE(env.sim.runs().empty());
  EXPECT_EQ(st.Prev, "");
  ASSERT_NE(env.stateFile(), "<missing>");
  State saved;
  saved.Prev = "x";
  decodeState(env.stateFile(), saved);
  EXPECT_FALSE(saved.Connected);
  EXPECT_EQ(saved.Prev, "x");  // no "prev" key written

  // Connected, restore cannot run: the state stays as it is for a later attempt.
  pointAllAt(env.sim, "1.1.1.1");
  st.Connected = true;
  st.Prev = kSnapshot;
  saveStateLocked(ctx);
  env.sim.hide();
  EXPECT_NE(restoreDNSLocked(ctx), "");
  env.sim.unhide();
  EXPECT_TRUE(st.Connected);
  EXPECT_EQ(st.Prev, kSnapshot);
  decodeState(env.stateFile(), saved);
  EXPECT_TRUE(saved.Connected);

  // Connected, restore works: settings back, state cleared and saved.
  EXPECT_EQ(restoreDNSLocked(ctx), "");
  EXPECT_FALSE(st.Connected);
  EXPECT_EQ(st.Prev, "");
  EXPECT_EQ(env.sim.nameServer(7), "192.168.1.1,8.8.4.4");
  decodeState(env.stateFile(), saved);
  EXPECT_FALSE(saved.Connected);
  st = State{};
}

// What start-up runs: a restore only when a change is on record.
TEST(RestoreRecordedChange, PutsBackOnlyARecordedChange) {
  ClientContext ctx;
  DnsEnv env;
  pointAllAt(env.sim, "1.1.1.1");
  {
    MutexLock lock(ctx.stateMu);
    test::stateOf(ctx) = State{};
  }
  EXPECT_EQ(restoreRecordedChange(ctx), "");
  EXPECT_TRUE(env.sim.runs().empty());
  EXPECT_EQ(env.sim.nameServer(7), "1.1.1.1");

  {
    MutexLock lock(ctx.stateMu);
    test::stateOf(ctx).Connected = true;
    test::stateOf(ctx).Prev = kSnapshot;
  }
  EXPECT_EQ(restoreRecordedChange(ctx), "");
  EXPECT_EQ(env.sim.nameServer(12), "");
  EXPECT_EQ(env.sim.nameServer(7), "192.168.1.1,8.8.4.4");
  MutexLock lock(ctx.stateMu);
  EXPECT_FALSE(test::stateOf(ctx).Connected);
  EXPECT_EQ(test::stateOf(ctx).Prev, "");
  test::stateOf(ctx) = State{};
}

}  // namespace
}  // namespace vx
