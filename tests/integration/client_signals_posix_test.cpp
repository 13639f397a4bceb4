// A client ended from outside in order: the termination signals a session's end, a service
// manager or a user's Ctrl+C send go through the same orderly shutdown as a closed window.
#include <signal.h>

#include <gtest/gtest.h>

#include "tests/integration/client_harness.h"

namespace vx::test {
namespace {

using nlohmann::json;

const std::string kUp = answeringLoopback();
constexpr char kOriginal7[] = "192.168.1.1,8.8.4.4";

TEST(ClientSignals, EachEndSignalRestoresTheResolversAndExitsWithZero) {
  DnsResponder up(kUp);
  ASSERT_TRUE(up.ok());
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    ClientHarness h;
    ASSERT_TRUE(h.startWithPage()) << h.logText();
    ASSERT_EQ(h.local("connect", json{{"servers", {kUp}}}.dump()), json({{"ok", true}}));
    ASSERT_EQ(h.sim().nameServer(7), kUp);
    h.client.sendSignal(sig);
    std::optional<int> code = h.client.wait(std::chrono::seconds(30));
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(h.sim().nameServer(12), "");
    EXPECT_EQ(h.sim().nameServer(7), kOriginal7);
    EXPECT_FALSE(h.stateJson().value("connected", true));
    std::string log = h.logText();
    EXPECT_TRUE(log.ends_with(" shutdown\n")) << log;
    ASSERT_TRUE(waitInstanceLockFree(std::chrono::seconds(10)));
  }
}

}  // namespace
}  // namespace vx::test
