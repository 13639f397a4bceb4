// Contract of interface enumeration, the default routes and the route probe, on loopback and in
// a network of the test's own.
#include "platform/net/ifaces.h"

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

#include "platform/secure_random.h"
#include "tests/support/net_lab.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

const NetInterface* findIndex(const std::vector<NetInterface>& all, std::int64_t index) {
  auto it =
      std::find_if(all.begin(), all.end(), [&](const NetInterface& n) { return n.index == index; });
  return it == all.end() ? nullptr : &*it;
}

bool contains(const std::vector<std::int64_t>& list, std::int64_t v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

TEST(Ifaces, LoopbackInterfaceIsListedAndUp) {
  std::optional<std::vector<NetInterface>> all = listNetInterfaces();
  ASSERT_TRUE(all.has_value());
  const NetInterface* loopback = nullptr;
  for (const NetInterface& n : *all) {
    for (const std::string& a : n.addresses) {
      if (a == "127.0.0.1") loopback = &n;
    }
  }
  ASSERT_NE(loopback, nullptr);
  EXPECT_GT(loopback->index, 0);
  EXPECT_FALSE(loopback->name.empty());
  EXPECT_TRUE(loopback->up);
  EXPECT_TRUE(defaultRouteInterfaces().has_value());
}

TEST(Ifaces, RouteProbeGivesTheLocalAddress) {
  EXPECT_EQ(udpLocalAddress("127.0.0.1", 53), "127.0.0.1");
  for (const char* bad : {"", "localhost", "::1", "1.2.3", " 127.0.0.1"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(udpLocalAddress(bad, 53), "");
  }
}

// An adapter with a default route comes and goes: the routes and the interface list follow.
// (Under Wine the lab is the suite's namespace, which other tests' adapters may share.)
TEST(Ifaces, AdapterWithDefaultRouteIsSeen) {
  test::NetLab lab;
  if (!lab.ok()) GTEST_SKIP() << lab.why();
  // Names of this run's own: Wine goes on mapping a name it has seen to that interface's first
  // index and routes, so a second run in the same prefix would find stale ones under "vxt1".
  std::uint32_t n = 0;
  secureRandom(&n, sizeof n);
  const std::string first = "vxa" + std::to_string(n % 100000), second = first + "b";
  std::int64_t a = lab.addAdapter(first, 40);
  std::int64_t b = lab.addAdapter(second, 30);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  std::vector<std::int64_t> routes = defaultRouteInterfaces().value_or(std::vector<std::int64_t>{});
  EXPECT_TRUE(contains(routes, a) && contains(routes, b)) << routes.size();
  std::vector<NetInterface> all = listNetInterfaces().value_or(std::vector<NetInterface>{});
  const NetInterface* seen = findIndex(all, a);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->name, first);
  EXPECT_TRUE(seen->up);

  // Gone, or (Wine keeps a vanished interface in its list) no longer up.
  ASSERT_TRUE(lab.removeAdapter(first));
  EXPECT_TRUE(test::eventually(
      [&] {
        routes = defaultRouteInterfaces().value_or(std::vector<std::int64_t>{});
        all = listNetInterfaces().value_or(std::vector<NetInterface>{});
        seen = findIndex(all, a);
        return !contains(routes, a) && contains(routes, b) && (!seen || !seen->up);
      },
      std::chrono::seconds(10)));
}

}  // namespace
}  // namespace vx
