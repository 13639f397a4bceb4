// Contract of interface enumeration, the default routes, the change notices and the route probe,
// on loopback and in a private network of the test's own.
#include "platform/ifaces.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/net_lab.h"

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

// An adapter with a default route comes and goes: the routes, the interface list and the
// notices all follow.
TEST(Ifaces, AdapterWithDefaultRouteIsSeenAndNoticed) {
  test::NetLab lab;
  if (!lab.ok()) GTEST_SKIP() << lab.why();
  std::atomic<int> notices{0};
  std::unique_ptr<NetChangeListener> listener = listenNetChanges([&] { ++notices; });
  ASSERT_NE(listener, nullptr);
  ASSERT_EQ(defaultRouteInterfaces(), std::vector<std::int64_t>{});

  std::int64_t a = lab.addAdapter("vxt1", 40);
  std::int64_t b = lab.addAdapter("vxt2", 30);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  std::vector<std::int64_t> routes = defaultRouteInterfaces().value_or(std::vector<std::int64_t>{});
  EXPECT_TRUE(contains(routes, a) && contains(routes, b)) << routes.size();
  std::vector<NetInterface> all = listNetInterfaces().value_or(std::vector<NetInterface>{});
  const NetInterface* seen = findIndex(all, a);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->name, "vxt1");
  EXPECT_TRUE(seen->up);
  for (int i = 0; i < 250 && notices == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GT(notices.load(), 0);

  ASSERT_TRUE(lab.removeAdapter("vxt1"));
  routes = defaultRouteInterfaces().value_or(std::vector<std::int64_t>{});
  EXPECT_EQ(routes, std::vector<std::int64_t>{b});
  EXPECT_EQ(findIndex(listNetInterfaces().value_or(std::vector<NetInterface>{}), a), nullptr);
  listener.reset();  // ends the subscription and its thread
}

}  // namespace
}  // namespace vx
