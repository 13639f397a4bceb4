// Switching resolvers through a running client against ps-sim, and the ways a running client
// ends: watchdog, crash and restart, second instance.
#include <thread>

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "tests/integration/client_harness.h"

namespace vx::test {
namespace {

using nlohmann::json;

// Loopback resolvers: kUp answers the probes (a DnsResponder serves it), the others stay silent.
const std::string kUp = answeringLoopback();
constexpr char kSilent[] = "127.77.0.2";
constexpr char kSilent2[] = "127.77.0.3";

// Before any change: adapter 12 automatic, adapter 7 hand-set.
constexpr char kOriginal7[] = "192.168.1.1,8.8.4.4";

// Connected as the state file records it; false when no file was written.
bool recordedConnected(const ClientHarness& h) {
  json st = h.stateJson();
  // value with a default also reads a state file without the key as not connected.
  return st.is_object() && st.value("connected", false);
}

// The recorded snapshot, "" when there is none.
std::string recordedPrev(const ClientHarness& h) {
  json st = h.stateJson();
  // A missing key and an explicit null both count as no snapshot. Any other value is compared as
  // its JSON text.
  if (!st.is_object() || !st.contains("prev") || st["prev"].is_null()) return "";
  return st["prev"].dump();
}

class ClientConnect : public ::testing::Test {
 protected:
  // Each test starts with a client whose page is loaded. If the responder cannot bind port 53, the
  // test fails before the client starts.
  void SetUp() override {
    ASSERT_TRUE(up.ok()) << "cannot bind UDP port 53 on " << kUp;
    ASSERT_TRUE(h.startWithPage()) << h.logText();
  }
  json connect(const json& servers) {
    return h.local("connect", json{{"servers", servers}}.dump());
  }
  // Adapter 12 put back to automatic shows an empty name server, and adapter 7 shows its hand-set
  // pair.
  void expectOriginal() {
    EXPECT_EQ(h.sim().nameServer(12), "");
    EXPECT_EQ(h.sim().nameServer(7), kOriginal7);
  }
  // Both adapters must carry the same comma-joined list, in the given order.
  void expectPointedAt(const std::string& servers) {
    EXPECT_EQ(h.sim().nameServer(12), servers);
    EXPECT_EQ(h.sim().nameServer(7), servers);
  }

  DnsResponder up{kUp};
  ClientHarness h;
};

TEST_F(ClientConnect, TrimsDropsIPv6AndAppliesTheRest) {
  // The padding around kUp is trimmed and the IPv6 entry is dropped, so exactly one server is
  // applied and logged as "1 servers".
  EXPECT_EQ(connect({"  " + kUp + " ", "2001:db8::1"}), json({{"ok", true}}));
  expectPointedAt(kUp);
  EXPECT_TRUE(recordedConnected(h));
  // A connected state must carry a snapshot, and disconnect must clear both the flag and the
  // snapshot.
  EXPECT_NE(recordedPrev(h), "");
  EXPECT_EQ(h.local("state")["connected"], true);
  EXPECT_NE(h.logText().find("connected (1 servers)"), std::string::npos);
  EXPECT_EQ(h.local("disconnect"), json({{"ok", true}}));
  expectOriginal();
  EXPECT_FALSE(recordedConnected(h));
  EXPECT_EQ(recordedPrev(h), "");
}

TEST_F(ClientConnect, BadServersTouchNoAdapter) {
  // Five entries, an empty list, a list with no usable IPv4 entry, and a body without servers all
  // fail alike.
  json five = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
  for (const json& servers : {five, json::array(), json({"2001:db8::1", "x", "1.2.3", ""})}) {
    EXPECT_EQ(connect(servers), json({{"ok", false}, {"error", "bad_servers"}})) << servers;
  }
  EXPECT_EQ(h.local("connect", "{}"), json({{"ok", false}, {"error", "bad_servers"}}));
  // No run of the simulated PowerShell, so the servers were refused before any adapter was read.
  EXPECT_EQ(h.sim().runs().size(), 0u);
  EXPECT_FALSE(recordedConnected(h));
}

TEST_F(ClientConnect, OnlyAnsweringServersAreAppliedOrAllWhenNoneAnswers) {
  // Only the IPv4-mapped form of kUp answers, so it alone is applied, in plain IPv4 form. When
  // neither of two servers answers, both are applied in order.
  EXPECT_EQ(connect({kSilent, "::ffff:" + kUp}), json({{"ok", true}}));
  expectPointedAt(kUp);
  EXPECT_EQ(connect({kSilent, kSilent2}), json({{"ok", true}}));
  expectPointedAt(std::string(kSilent) + "," + kSilent2);
  EXPECT_NE(h.logText().find("connected (2 servers)"), std::string::npos);
}

TEST_F(ClientConnect, SwitchKeepsTheFirstSnapshotSoDisconnectRestoresTheOriginal) {
  ASSERT_EQ(connect({kUp}), json({{"ok", true}}));
  // This snapshot comes from the first connect. A switch that took a new one would record kUp, and
  // disconnect would then restore kUp instead of the original.
  std::string prev = recordedPrev(h);
  EXPECT_NE(prev, "");
  ASSERT_EQ(connect({kSilent, kSilent2}), json({{"ok", true}}));
  expectPointedAt(std::string(kSilent) + "," + kSilent2);
  EXPECT_EQ(recordedPrev(h), prev);
  EXPECT_EQ(h.local("disconnect"), json({{"ok", true}}));
  expectOriginal();
  // Disconnect with nothing recorded still answers ok.
  EXPECT_EQ(h.local("disconnect"), json({{"ok", true}}));  // not connected: still ok
}

TEST_F(ClientConnect, ApplyErrorIsReportedAndLeavesTheStateAlone) {
  // Changes to adapter 7 fail in the simulator. The reply carries an error other than bad_servers,
  // the failure is logged, and no connected state is written.
  h.sim().setFaults({{"failInterfaces", {7}}});
  json reply = connect({kUp});
  EXPECT_EQ(reply["ok"], false);
  ASSERT_TRUE(reply["error"].is_string());
  EXPECT_NE(reply["error"], "bad_servers");
  EXPECT_NE(h.logText().find("applyDNS error: "), std::string::npos);
  EXPECT_FALSE(recordedConnected(h));
}

TEST_F(ClientConnect, DisconnectThatCannotRestoreKeepsTheRecord) {
  ASSERT_EQ(connect({kUp}), json({{"ok", true}}));
  // Every PowerShell run now exits with 1, so the restore fails. The record must stay, so that the
  // disconnect after the faults are cleared can still restore.
  h.sim().setFaults({{"exitCode", 1}});
  json reply = h.local("disconnect");
  EXPECT_EQ(reply["ok"], false);
  EXPECT_TRUE(reply["error"].is_string() && !reply["error"].get<std::string>().empty());
  EXPECT_TRUE(recordedConnected(h));
  h.sim().setFaults(json::object());
  EXPECT_EQ(h.local("disconnect"), json({{"ok", true}}));
  expectOriginal();
}

TEST_F(ClientConnect, PingMeasuresUpToFortyAsGiven) {
  // Entries are measured exactly as given. The padded copy of kUp is not trimmed and reads -1,
  // like the silent and the unparsable entries, while the answerer reads at least 1 ms.
  std::string body = json{{"ips", {kUp, " " + kUp, kSilent, "nonsense"}}}.dump();
  json ms = h.local("ping", body)["ms"];
  ASSERT_EQ(ms.size(), 4u);
  EXPECT_GE(ms[0].get<int>(), 1);
  EXPECT_EQ(ms[1], -1);
  EXPECT_EQ(ms[2], -1);
  EXPECT_EQ(ms[3], -1);
  json many = json::array();
  // 41 entries are cut to the first 40. A GET without a body gets an empty list.
  for (int i = 0; i < 41; ++i) many.push_back(kUp);
  EXPECT_EQ(h.local("ping", json{{"ips", many}}.dump())["ms"].size(), 40u);
  EXPECT_EQ(h.get("/local/ping").body, "{\"ms\":[]}\n");
}

// With "n" each server gets a series; an "n" of another type or out of range is no "n" at all,
// and the reply is the plain one.
TEST_F(ClientConnect, PingWithProbeCountAddsMedianJitterAndLoss) {
  json ips = {kUp, kSilent, "nonsense"};
  // A string, 0, 21, a fraction, a bool and null each fall back to the plain reply holding only
  // ms. So 0 and 21 lie outside the accepted range, while 4 below lies inside it.
  for (json n : {json("10"), json(0), json(21), json(2.5), json(true), json(nullptr)}) {
    json plain = h.local("ping", json{{"ips", ips}, {"n", n}}.dump());
    ASSERT_EQ(plain.size(), 1u) << n;
    ASSERT_EQ(plain["ms"].size(), 3u) << n;
    EXPECT_GE(plain["ms"][0].get<int>(), 1) << n;
    EXPECT_EQ(plain["ms"][1], -1) << n;
    EXPECT_EQ(plain["ms"][2], -1) << n;
  }
  json r = h.local("ping", json{{"ips", ips}, {"n", 4}}.dump());
  ASSERT_TRUE(r.is_object()) << r;
  for (const char* key : {"jitter", "loss", "median", "ms"}) ASSERT_EQ(r[key].size(), 3u) << key;
  EXPECT_EQ(r.size(), 4u);
  // Loss is a percentage per server: none of the four probes to the answerer was lost, and all of
  // them were lost for the other two. -1 marks a server with no measure in ms, median and jitter.
  EXPECT_EQ(r["loss"], json({0, 100, 100}));
  EXPECT_GE(r["ms"][0].get<int>(), 1);
  EXPECT_GE(r["median"][0].get<int>(), r["ms"][0].get<int>());
  EXPECT_GE(r["jitter"][0].get<int>(), 0);
  EXPECT_EQ(json({r["ms"][1], r["median"][1], r["jitter"][1]}), json({-1, -1, -1}));
  EXPECT_EQ(json({r["ms"][2], r["median"][2], r["jitter"][2]}), json({-1, -1, -1}));
}

TEST(ClientUnreachable, FailedResolutionRevertsAndReportsDnsUnreachable) {
  DnsResponder up(kUp);
  ASSERT_TRUE(up.ok());
  // A host name with an empty label fails to resolve without any query leaving the machine.
  ClientHarness h("http://a..b");
  ASSERT_TRUE(h.startWithPage());
  // The servers answer, yet the page address cannot resolve, so the client puts both adapters back
  // and reports dns_unreachable instead of connecting.
  json reply = h.local("connect", json{{"servers", {kUp}}}.dump());
  EXPECT_EQ(reply, json({{"ok", false}, {"error", "dns_unreachable"}}));
  EXPECT_EQ(h.sim().nameServer(12), "");
  EXPECT_EQ(h.sim().nameServer(7), kOriginal7);
  EXPECT_FALSE(recordedConnected(h));
  EXPECT_NE(h.logText().find("no internet with new dns (1 servers); reverting"), std::string::npos);
}

TEST(ClientLife, KilledWhileConnectedIsRepairedByTheNextStart) {
  DnsResponder up(kUp);
  ClientHarness h;
  ASSERT_TRUE(h.startWithPage());
  ASSERT_EQ(h.local("connect", json{{"servers", {kUp}}}.dump()), json({{"ok", true}}));
  // Killed with no chance to restore: the state file still says connected and adapter 7 still
  // points at kUp.
  h.client.kill();
  EXPECT_TRUE(recordedConnected(h));
  EXPECT_EQ(h.sim().nameServer(7), kUp);

  ASSERT_TRUE(h.start());
  // The restore ran before the listener opened, so it is done by the time the window starts.
  EXPECT_EQ(h.sim().nameServer(12), "");
  EXPECT_EQ(h.sim().nameServer(7), kOriginal7);
  EXPECT_FALSE(recordedConnected(h));
  EXPECT_EQ(recordedPrev(h), "");
}

TEST(ClientLife, SecondInstanceEndsAtOnceAndChangesNothing) {
  ClientHarness h;
  ASSERT_TRUE(h.startWithPage());
  // Giving the state a value first means that a second instance rewriting the state would show in
  // the byte comparison below.
  ASSERT_EQ(h.local("set", R"({"intro_seen":true})"), json({{"ok", true}}));
  std::string stateBefore = slurp(h.stateFile());
  std::string logBefore = h.logText();
  std::size_t callsBefore = h.browserCalls().size();

  Child second;
  ASSERT_TRUE(h.startOnly(second));
  // The first client is still running, so the second must end by itself with code 0 within 20
  // seconds and leave state, log and browser calls as they were.
  std::optional<int> code = second.wait(std::chrono::seconds(20));
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(slurp(h.stateFile()), stateBefore);
  EXPECT_EQ(h.logText(), logBefore);
  EXPECT_EQ(h.browserCalls().size(), callsBefore);
  EXPECT_TRUE(h.client.running());
  EXPECT_EQ(h.local("state")["intro_seen"], true);
}

TEST(ClientLife, StoppedHeartbeatsEndTheClientAndRestore) {
  DnsResponder up(kUp);
  ClientHarness h;
  ASSERT_TRUE(h.startWithPage());
  ASSERT_EQ(h.local("connect", json{{"servers", {kUp}}}.dump()), json({{"ok", true}}));
  h.stopHeartbeats();
  // The last heartbeat marks the start of the measured span. The client must then end by itself
  // with code 0 between 12 and 16.5 seconds later, restore adapter 7 and log its shutdown.
  ASSERT_EQ(h.local("hb"), json({{"ok", true}}));
  auto last = std::chrono::steady_clock::now();
  std::optional<int> code = h.client.wait(std::chrono::seconds(30));
  auto took = std::chrono::steady_clock::now() - last;
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_GT(took, std::chrono::seconds(12));
  EXPECT_LT(took, std::chrono::milliseconds(16500));
  EXPECT_EQ(h.sim().nameServer(7), kOriginal7);
  EXPECT_FALSE(recordedConnected(h));
  EXPECT_NE(h.logText().find(" shutdown\n"), std::string::npos);
  EXPECT_EQ(h.browserCalls().size(), 1u);  // the page reported: no default browser
}

}  // namespace
}  // namespace vx::test
