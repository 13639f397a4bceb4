// The change notices of the POSIX stand-in (netlink). Wine accepts the subscription and never
// calls, so only this target can show them.
#include <atomic>
#include <chrono>

#include <gtest/gtest.h>

#include "platform/net/ifaces.h"
#include "tests/support/net_lab.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

TEST(IfacesPosix, ChangesAreNoticedUntilTheListenerGoes) {
  test::NetLab lab;
  if (!lab.ok()) GTEST_SKIP() << lab.why();
  std::atomic<int> notices{0};
  std::unique_ptr<NetChangeListener> listener = listenNetChanges([&] { ++notices; });
  ASSERT_NE(listener, nullptr);
  ASSERT_GT(lab.addAdapter("vxt1", 40), 0);
  EXPECT_TRUE(test::eventually([&] { return notices > 0; }, std::chrono::seconds(5)));
  listener.reset();  // ends the subscription and joins its thread
  int seen = notices;
  ASSERT_TRUE(lab.removeAdapter("vxt1"));
  ASSERT_GT(lab.addAdapter("vxt2", 40), 0);
  EXPECT_EQ(notices.load(), seen);
}

}  // namespace
}  // namespace vx
