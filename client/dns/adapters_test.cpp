// Adapter discovery: the query script against ps-sim's machines, decoding, and the fallback.
#include "client/dns/adapters.h"

#include <gtest/gtest.h>

#include "client/dns/dns_test_support.h"

namespace vx {
namespace {

using test::DnsEnv;
using test::simAdapter;
using test::SimJson;

// Points the fallback at the loopback address (or nowhere) for one test.
class FallbackTarget {
 public:
  explicit FallbackTarget(const std::string& target) { setFallbackTarget(target); }
  ~FallbackTarget() { setFallbackTarget("8.8.8.8"); }
};

// A simulator machine with the given adapters and default routes and an empty fault set.
SimJson machineOf(SimJson adapters, SimJson routes) {
  return {{"adapters", adapters}, {"routes", routes}, {"faults", SimJson::object()}};
}

SimJson route(int idx, int metric) { return {{"ifIndex", idx}, {"metric", metric}}; }

// Encoding then decoding must give back the same list; an empty list encodes as "[]".
TEST(IfaceJson, SnapshotFormAndLogForm) {
  std::vector<Iface> list = {{12, "", ""}, {7, "", "192.168.1.1,8.8.4.4"}};
  EXPECT_EQ(
      encodeIfaces(list),
      R"([{"idx":12,"name":"","static":""},{"idx":7,"name":"","static":"192.168.1.1,8.8.4.4"}])");
  EXPECT_EQ(decodeIfaces(encodeIfaces(list)), list);
  EXPECT_EQ(encodeIfaces({}), "[]");
  // An empty Static still leaves its separating space, hence the space before "}".
  EXPECT_EQ(logText(std::vector<Iface>{{12, "Ethernet", ""}}), "[{12 Ethernet }]");
}

// The cases show that extra keys are ignored and "null" gives an empty list. An idx that is text
// or 3.5, a non-string static, a bare number element, truncated JSON or empty text all give
// nullopt.
TEST(IfaceJson, Decoding) {
  struct Case {
    const char* text;
    std::optional<std::vector<Iface>> want;
  } cases[] = {
      {R"([{"idx":3}])", std::vector<Iface>{{3, "", ""}}},
      {R"([{"idx":3,"name":null,"static":"1.1.1.1","extra":true}])",
       std::vector<Iface>{{3, "", "1.1.1.1"}}},
      {"null", std::vector<Iface>{}},
      {"[]", std::vector<Iface>{}},
      {R"({"idx":3})", std::nullopt},
      {R"([{"idx":"3"}])", std::nullopt},
      {R"([{"idx":3.5}])", std::nullopt},
      {R"([{"idx":3,"static":1}])", std::nullopt},
      {"[1]", std::nullopt},
      {"[{\"idx\":3}", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decodeIfaces(c.text), c.want);
  }
}

// In the second case the routes sort by metric to 4 (10), 9 (20), 4 (50); the repeat of 4 is
// skipped, giving 4 then 9. In the third case the only route is on a down adapter, so every 'Up'
// adapter is listed instead: 5 and 6, never 8.
TEST(ListIfacesPS, QueryAnswersFromTheSimulatedMachine) {
  struct Case {
    const char* name;
    SimJson machine;
    std::vector<Iface> want;
  } cases[] = {
      {"lowest metric first",
       test::twoAdapterMachine(),
       {{12, "", ""}, {7, "", "192.168.1.1,8.8.4.4"}}},
      {"two default routes on one interface",
       machineOf({simAdapter(4, "Up", "9.9.9.9"), simAdapter(9, "Up", "")},
                 {route(4, 50), route(9, 20), route(4, 10)}),
       {{4, "", "9.9.9.9"}, {9, "", ""}}},
      {"default route on an adapter that is down",
       machineOf({simAdapter(3, "Disconnected", ""), simAdapter(5, "Up", "1.1.1.1"),
                  simAdapter(6, "Up", ""), simAdapter(8, "Disabled", "")},
                 {route(3, 1)}),
       {{5, "", "1.1.1.1"}, {6, "", ""}}},
      {"unreadable registry value",
       machineOf({simAdapter(2, "Up", std::nullopt)}, {route(2, 1)}),
       {{2, "", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DnsEnv env(c.machine);
    Result<std::vector<Iface>> r = listIfacesPS();
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.value, c.want);
    // Each query costs exactly one PowerShell run.
    ASSERT_EQ(env.sim.runs().size(), 1u);
  }
}

// The first case passes because trimOutput drops the blank lines and the mark. The next two fail
// with "no_adapter" but log different reasons. The last case's runner error is returned as is,
// with its output logged quoted.
TEST(ListIfacesPS, OutputCleanUpAndFailures) {
  struct Case {
    const char* name;
    SimJson faults;
    std::vector<Iface> want;
    std::string error;
    std::string logged;
  } cases[] = {
      {"byte-order mark and blank lines",
       {{"queryOutput",
         "\r\n\xEF\xBB\xBF\r\n[{\"idx\":12,\"name\":\"\",\"static\":\"\"}]\r\n\r\n"}},
       {{12, "", ""}},
       "",
       ""},
      {"single object is not a list",
       {{"queryOutput", "{\"idx\":12}\r\n"}},
       {},
       "no_adapter",
       "adapter list parse failed: adapter list is not an array raw=\"{\\\"idx\\\":12}\""},
      {"empty list",
       {{"queryOutput", " [] \r\n"}},
       {},
       "no_adapter",
       "adapter list empty raw=\"[]\""},
      {"PowerShell fails",
       {{"queryOutput", "half"}, {"exitCode", 1}, {"stderr", "denied"}},
       {},
       "denied\r\n exit status 1",
       "adapter list ps error: denied\\r\\n exit status 1 out=\"half\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DnsEnv env;
    env.sim.setFaults(c.faults);
    Result<std::vector<Iface>> r = listIfacesPS();
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.value, c.want);
    // A case with nothing to log skips the log check.
    if (!c.logged.empty()) {
      EXPECT_NE(env.log().find(c.logged), std::string::npos) << env.log();
    }
  }
}

// An empty query answer makes listIfaces use the fallback. It is pointed at loopback so the result
// does not depend on the machine's routes.
TEST(ListIfaces, EmptyAnswerFallsBackToTheRouteProbe) {
  DnsEnv env;
  FallbackTarget loopback("127.0.0.1");
  env.sim.setFaults({{"queryOutput", "[]\r\n"}});
  Result<std::vector<Iface>> r = listIfaces();
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.value.size(), 1u);
  EXPECT_GT(r.value[0].Idx, 0);
  EXPECT_FALSE(r.value[0].Name.empty());
  EXPECT_EQ(r.value[0].Static, "");
  std::string log = env.log();
  EXPECT_NE(log.find("adapter list empty raw=\"[]\""), std::string::npos) << log;
  // The expected line is built from the found index and name, followed by the space an empty
  // Static leaves.
  EXPECT_NE(log.find("adapter list from fallback discovery: [{" + std::to_string(r.value[0].Idx) +
                     " " + r.value[0].Name + " }]"),
            std::string::npos)
      << log;
}

TEST(ListIfaces, NoNetworkAtAllIsNoAdapter) {
  DnsEnv env(machineOf(SimJson::array(), SimJson::array()));
  // With no adapters in the simulator and a fallback that finds nothing, both paths fail.
  FallbackTarget nowhere("");
  Result<std::vector<Iface>> r = listIfaces();
  EXPECT_EQ(r.error, "no_adapter");
  EXPECT_TRUE(r.value.empty());
}

TEST(ListIfaces, PowerShellMissingFallsBack) {
  DnsEnv env;
  FallbackTarget loopback("127.0.0.1");
  env.sim.hide();
  // The simulator is restored before any ASSERT can return early from the test.
  Result<std::vector<Iface>> r = listIfaces();
  env.sim.unhide();
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.value.size(), 1u);
  EXPECT_NE(env.log().find("adapter list ps error: "), std::string::npos);
}

TEST(GoIfaces, LoopbackRouteFindsTheLoopbackInterface) {
  std::vector<Iface> found = goIfacesVia("127.0.0.1");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FALSE(found[0].Name.empty());
  EXPECT_EQ(found[0].Static, "");
  // Text that is not an address, and an IPv6 target, both find nothing.
  EXPECT_TRUE(goIfacesVia("not an address").empty());
  EXPECT_TRUE(goIfacesVia("::1").empty());
}

}  // namespace
}  // namespace vx
