#include "client/app/startup.h"

#include <atomic>

#include <gtest/gtest.h>

#include "client/base/wake.h"
#include "client/context/context.h"
#include "tests/support/context_support.h"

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
  // The computer sleeps through the wait that ends past this offset from start, and wakes this
  // much later than the watchdog asked.
  seconds sleepsAt{-1};
  seconds sleepFor{0};
  std::vector<Clock::time_point> waits;  // every time the watchdog asked to wake at
  ClientContext* ctx = nullptr;          // where the heartbeats arrive

  WatchdogClock clock() {
    return {[this] { return now; },
            [this](Clock::time_point t) {
              waits.push_back(t);
              if (sleepsAt >= seconds(0) && t > start + sleepsAt && now <= start + sleepsAt)
                t += sleepFor;
              for (seconds hb : heartbeats) {
                if (start + hb > now && start + hb <= t) {
                  ctx->lastHeartbeat = start + hb;
                  ctx->heartbeatSeen = true;
                }
              }
              now = t;
            }};
  }
  seconds elapsed() const { return std::chrono::duration_cast<seconds>(now - start); }
};

class Watchdog : public ::testing::Test {
 protected:
  void SetUp() override { restart({}); }
  // A fresh clock and heartbeat record, with the page's heartbeats to come at beats.
  void restart(std::vector<seconds> beats) {
    fake = FakeClock{};
    fake.heartbeats = std::move(beats);
    fake.ctx = &ctx;
    ctx.lastHeartbeat = fake.start;
    ctx.heartbeatSeen = false;
  }
  ClientContext ctx;
  FakeClock fake;
};

TEST_F(Watchdog, PageThatNeverReportsEndsTheClientAtTheFirstCheckPastTwoMinutes) {
  watchdogWait(ctx, fake.clock());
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
    restart(c.beats);
    watchdogWait(ctx, fake.clock());
    EXPECT_EQ(fake.elapsed(), c.ends) << c.beats.back().count();
  }
}

TEST_F(Watchdog, LimitsAreStrictlyGreaterThan) {
  EXPECT_FALSE(heartbeatLost(ctx, fake.start + seconds(120)));
  EXPECT_TRUE(heartbeatLost(ctx, fake.start + seconds(120) + std::chrono::milliseconds(1)));
  ctx.heartbeatSeen = true;
  EXPECT_FALSE(heartbeatLost(ctx, fake.start + seconds(12)));
  EXPECT_TRUE(heartbeatLost(ctx, fake.start + seconds(13)));
}

TEST_F(Watchdog, NeverEndsTheClientWhileResolversAreBeingChanged) {
  ctx.heartbeatSeen = true;
  {
    ResolverWork connect(ctx);
    {
      ResolverWork disconnect(ctx);
      EXPECT_FALSE(heartbeatLost(ctx, fake.start + seconds(500)));
    }
    EXPECT_FALSE(heartbeatLost(ctx, fake.start + seconds(500)));
  }
  EXPECT_TRUE(heartbeatLost(ctx, fake.start + seconds(500)));
  EXPECT_FALSE(heartbeatLost(ctx, fake.start + seconds(12)));  // the 12 s rule is kept
}

TEST_F(Watchdog, TheOpenEmbeddedWindowKeepsTheClientWhateverTheHeartbeats) {
  {
    EmbeddedWindowOpen open(ctx);
    EXPECT_FALSE(heartbeatLost(ctx, fake.start + seconds(500)));  // no heartbeat ever
    ctx.heartbeatSeen = true;
    EXPECT_FALSE(heartbeatLost(ctx, fake.start + seconds(500)));  // heartbeats that stopped
  }
  EXPECT_TRUE(heartbeatLost(ctx, fake.start + seconds(500)));
  ctx.heartbeatSeen = false;
  EXPECT_TRUE(
      heartbeatLost(ctx, fake.start + seconds(121)));  // browser modes: the two minutes hold
}

// Only time awake counts: a computer that sleeps for ten minutes is not a page that stopped.
TEST_F(Watchdog, SleepOpensAFreshWindowWithTheLimitInForce) {
  struct Case {
    const char* what;
    std::vector<seconds> beats;
    seconds sleepsAt;
    seconds ends;  // offset from start
  } cases[] = {
      // Beat at 4, asleep from 5 to the check due at 6, which comes at 606: that check keeps the
      // client and the 12 s run from it: checks at 609 ... 618 (12 s, not more), 621 ends it.
      {"after a heartbeat", {seconds(4)}, seconds(5), seconds(621)},
      // Asleep before any heartbeat: the two minutes start again at the wake-up (606 + 123).
      {"before the first heartbeat", {}, seconds(5), seconds(729)},
      // A heartbeat soon after waking counts as usual: 611 + 12 < 624, ends at 624 (13 s after).
      {"a heartbeat after waking", {seconds(4), seconds(611)}, seconds(5), seconds(624)},
  };
  for (const Case& c : cases) {
    restart(c.beats);
    fake.sleepsAt = c.sleepsAt;
    fake.sleepFor = seconds(600);
    watchdogWait(ctx, fake.clock());
    EXPECT_EQ(fake.elapsed(), c.ends) << c.what;
  }
}

TEST_F(Watchdog, AfterAWakeUpTheChecksGoOnEveryThreeSecondsWithoutReplayingMissedOnes) {
  fake.heartbeats = {seconds(4)};
  fake.sleepsAt = seconds(5);
  fake.sleepFor = seconds(600);
  std::atomic<int> wakesHeard{0};
  ctx.wake.onWake([&] { ++wakesHeard; });
  watchdogWait(ctx, fake.clock());
  EXPECT_EQ(wakesHeard, 1);
  ASSERT_GE(fake.waits.size(), 3u);
  for (std::size_t i = 1; i < fake.waits.size(); ++i) {
    auto gap = fake.waits[i] - fake.waits[i - 1];
    // One gap spans the sleep (the next check is due 3 s after the late one came); every other
    // is the period itself.
    if (gap == seconds(603)) continue;
    EXPECT_EQ(gap, seconds(3)) << "wait " << i;
  }
}

}  // namespace
}  // namespace vx
