// Applying and restoring resolvers: the script texts, and whole flows against ps-sim.
#include "client/dns/resolvers.h"

#include <gtest/gtest.h>

#include "client/core/state.h"
#include "client/dns/dns_test_support.h"

namespace vx {
namespace {

using test::DnsEnv;
using test::SimJson;

const char kSnapshot[] =
    R"([{"idx":12,"name":"","static":""},{"idx":7,"name":"","static":"192.168.1.1,8.8.4.4"}])";

// The scripts the simulator ran, without their prefix line.
std::vector<std::string> scriptsRun(const test::PsSim& sim) {
  std::vector<std::string> out;
  for (const SimJson& r : sim.runs()) {
    std::string s = r["script"];
    out.push_back(s.substr(s.find('\n') + 1));
  }
  return out;
}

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

TEST(ApplyDNS, FirstApplyRecordsTheSnapshotAndFlushes) {
  DnsEnv env;
  Result<std::string> r = applyDNS({"1.1.1.1", "1.0.0.1"}, false, "");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.value, kSnapshot);
  EXPECT_EQ(env.sim.nameServer(12), "1.1.1.1,1.0.0.1");
  EXPECT_EQ(env.sim.nameServer(7), "1.1.1.1,1.0.0.1");
  EXPECT_EQ(env.sim.flushes(), 1);
  std::vector<std::string> scripts = scriptsRun(env.sim);
  ASSERT_EQ(scripts.size(), 3u);  // query, change, flush
  EXPECT_EQ(
      scripts[1],
      "Set-DnsClientServerAddress -InterfaceIndex 12 -ServerAddresses @('1.1.1.1','1.0.0.1')\r\n"
      "Set-DnsClientServerAddress -InterfaceIndex 7 -ServerAddresses @('1.1.1.1','1.0.0.1')\r\n");
}

TEST(ApplyDNS, ChangeWhileConnectedKeepsTheFirstSnapshot) {
  DnsEnv env;
  Result<std::string> first = applyDNS({"1.1.1.1"}, false, "");
  ASSERT_TRUE(first.ok()) << first.error;
  Result<std::string> second = applyDNS({"9.9.9.9", "149.112.112.112"}, true, first.value);
  ASSERT_TRUE(second.ok()) << second.error;
  EXPECT_EQ(second.value, first.value);
  EXPECT_EQ(env.sim.nameServer(7), "9.9.9.9,149.112.112.112");
  // Connected but with no snapshot on record: the current settings become the snapshot.
  Result<std::string> third = applyDNS({"1.1.1.1"}, true, "");
  EXPECT_EQ(
      third.value,
      R"([{"idx":12,"name":"","static":"9.9.9.9,149.112.112.112"},{"idx":7,"name":"","static":"9.9.9.9,149.112.112.112"}])");
}

TEST(ApplyDNS, NoAdapterChangesNothing) {
  DnsEnv env({{"adapters", SimJson::array()}, {"routes", SimJson::array()}});
  setFallbackTarget("");
  Result<std::string> r = applyDNS({"1.1.1.1"}, false, "");
  setFallbackTarget("8.8.8.8");
  EXPECT_EQ(r.error, "no_adapter");
  EXPECT_EQ(env.sim.runs().size(), 1u);  // only the query
}

// A line failing partway used to leave the earlier adapters changed with nothing recorded.
TEST(ApplyDNS, FailingInterfacePutsTheEarlierAdaptersBack) {
  DnsEnv env;
  env.sim.setFaults({{"failInterfaces", {7}}});
  Result<std::string> r = applyDNS({"1.1.1.1"}, false, "");
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.value, "");
  EXPECT_EQ(r.error.rfind("Set-DnsClientServerAddress : ", 0), 0u) << r.error;
  EXPECT_EQ(r.error.substr(r.error.size() - 14), " exit status 1");
  EXPECT_EQ(env.sim.nameServer(12), "");
  EXPECT_EQ(env.sim.nameServer(7), "192.168.1.1,8.8.4.4");
  std::vector<std::string> scripts = scriptsRun(env.sim);
  ASSERT_EQ(scripts.size(), 4u);  // query, change, put back, flush
  EXPECT_EQ(
      scripts[2],
      "try { Set-DnsClientServerAddress -InterfaceIndex 12 -ResetServerAddresses } catch {}\r\n"
      "try { Set-DnsClientServerAddress -InterfaceIndex 7 -ServerAddresses "
      "@('192.168.1.1','8.8.4.4') } catch {}\r\n");
}

TEST(ApplyDNS, FailureWhileConnectedKeepsTheSnapshotForTheRestore) {
  DnsEnv env;
  env.sim.setFaults({{"failInterfaces", {7}}});
  Result<std::string> r = applyDNS({"1.1.1.1"}, true, kSnapshot);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(scriptsRun(env.sim).size(), 2u);  // query and change: the recorded restore will undo
}

TEST(RestoreDNS, FromTheSnapshot) {
  DnsEnv env;
  ASSERT_TRUE(applyDNS({"1.1.1.1"}, false, "").ok());
  EXPECT_EQ(restoreDNS(kSnapshot), "");
  EXPECT_EQ(env.sim.nameServer(12), "");
  EXPECT_EQ(env.sim.nameServer(7), "192.168.1.1,8.8.4.4");
  EXPECT_EQ(env.sim.flushes(), 2);
}

TEST(RestoreDNS, UnusableSnapshotResetsEveryAdapter) {
  for (const char* prev : {"", "[]", "not json", "{\"idx\":7}"}) {
    SCOPED_TRACE(prev);
    DnsEnv env;
    ASSERT_TRUE(applyDNS({"1.1.1.1"}, false, "").ok());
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
  ASSERT_TRUE(applyDNS({"1.1.1.1"}, false, "").ok());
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
  DnsEnv env;
  std::lock_guard<std::mutex> lock(stateMu);
  State& st = state();

  // Not connected: no script, but the state is saved cleared.
  st = State{};
  st.Prev = "stale";
  EXPECT_EQ(restoreDNSLocked(), "");
  EXPECT_TRUE(env.sim.runs().empty());
  EXPECT_EQ(st.Prev, "");
  ASSERT_NE(env.stateFile(), "<missing>");
  State saved;
  saved.Prev = "x";
  decodeState(env.stateFile(), saved);
  EXPECT_FALSE(saved.Connected);
  EXPECT_EQ(saved.Prev, "x");  // no "prev" key written

  // Connected, restore cannot run: the state stays as it is for a later attempt.
  Result<std::string> applied = applyDNS({"1.1.1.1"}, false, "");
  ASSERT_TRUE(applied.ok());
  st.Connected = true;
  st.Prev = applied.value;
  saveStateLocked();
  env.sim.hide();
  EXPECT_NE(restoreDNSLocked(), "");
  env.sim.unhide();
  EXPECT_TRUE(st.Connected);
  EXPECT_EQ(st.Prev, kSnapshot);
  decodeState(env.stateFile(), saved);
  EXPECT_TRUE(saved.Connected);

  // Connected, restore works: settings back, state cleared and saved.
  EXPECT_EQ(restoreDNSLocked(), "");
  EXPECT_FALSE(st.Connected);
  EXPECT_EQ(st.Prev, "");
  EXPECT_EQ(env.sim.nameServer(7), "192.168.1.1,8.8.4.4");
  decodeState(env.stateFile(), saved);
  EXPECT_FALSE(saved.Connected);
  st = State{};
}

}  // namespace
}  // namespace vx
