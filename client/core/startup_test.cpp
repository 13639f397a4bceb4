#include "client/core/startup.h"

#include <gtest/gtest.h>

#include "client/core/state.h"

namespace vx {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// A clock that jumps to whatever time the watchdog sleeps until, and can deliver a heartbeat on
// the way, as the page would.
struct FakeClock {
  Clock::time_point start = Clock::now();
  Clock::time_point now = start;
  std::vector<seconds> heartbeats;  // offsets from start

  WatchdogClock clock() {
    return {[this] { return now; },
            [this](Clock::time_point t) {
              for (seconds hb : heartbeats) {
                if (start + hb > now && start + hb <= t) {
                  std::lock_guard lock(stateMu);
                  lastHeartbeat = start + hb;
                  heartbeatSeen = true;
                }
              }
              now = t;
            }};
  }
  seconds elapsed() const { return std::chrono::duration_cast<seconds>(now - start); }
};

class Watchdog : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard lock(stateMu);
    lastHeartbeat = fake.start;
    heartbeatSeen = false;
  }
  FakeClock fake;
};

TEST_F(Watchdog, PageThatNeverReportsEndsTheClientAtTheFirstCheckPastTwoMinutes) {
  watchdogWait(fake.clock());
  EXPECT_EQ(fake.elapsed(), seconds(123));
}

TEST_F(Watchdog, StoppedHeartbeatsEndItAtTheFirstCheckPastTwelveSeconds) {
  struct Case {
    std::vector<seconds> beats;
    seconds ends;
  } cases[] = {
      {{seconds(4)}, seconds(18)},                           // 14 s after the last beat
      {{seconds(4), seconds(8), seconds(12)}, seconds(27)},  // 12 s after: not yet; 15 s: ends
      {{seconds(100)}, seconds(114)},
      {{seconds(119)}, seconds(132)},  // one beat in time keeps it past the two minutes
  };
  for (const Case& c : cases) {
    SetUp();
    fake = FakeClock{};
    {
      std::lock_guard lock(stateMu);
      lastHeartbeat = fake.start;
    }
    fake.heartbeats = c.beats;
    watchdogWait(fake.clock());
    EXPECT_EQ(fake.elapsed(), c.ends) << c.beats.back().count();
  }
}

TEST_F(Watchdog, LimitsAreStrictlyGreaterThan) {
  EXPECT_FALSE(heartbeatLost(fake.start + seconds(120)));
  EXPECT_TRUE(heartbeatLost(fake.start + seconds(120) + std::chrono::milliseconds(1)));
  {
    std::lock_guard lock(stateMu);
    heartbeatSeen = true;
  }
  EXPECT_FALSE(heartbeatLost(fake.start + seconds(12)));
  EXPECT_TRUE(heartbeatLost(fake.start + seconds(13)));
}

TEST_F(Watchdog, NeverEndsTheClientWhileResolversAreBeingChanged) {
  heartbeatSeen = true;
  {
    ResolverWork connect;
    {
      ResolverWork disconnect;
      EXPECT_FALSE(heartbeatLost(fake.start + seconds(500)));
    }
    EXPECT_FALSE(heartbeatLost(fake.start + seconds(500)));
  }
  EXPECT_TRUE(heartbeatLost(fake.start + seconds(500)));
  EXPECT_FALSE(heartbeatLost(fake.start + seconds(12)));  // the 12 s rule is kept
}

}  // namespace
}  // namespace vx
