#include "client/server/worker_pool.h"

#include <atomic>
#include <set>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace vx {
namespace {

using namespace std::chrono_literals;

// Tasks that hold their thread until the test opens the gate, and a count of those that ran.
class Pool : public ::testing::Test {
 protected:
  void TearDown() override { open(); }
  std::function<void()> blocker() {
    return [this] {
      std::unique_lock lock(mu);
      ids.insert(std::this_thread::get_id());
      ++running;
      cv.notify_all();
      cv.wait(lock, [this] { return gate; });
      --running;
      ++done;
      cv.notify_all();
    };
  }
  std::function<void()> quick() {
    return [this] {
      std::lock_guard lock(mu);
      ids.insert(std::this_thread::get_id());
      ++done;
      cv.notify_all();
    };
  }
  bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, limit, cond);
  }
  static bool parks(const WorkerPool& pool, std::size_t n) {
    for (int i = 0; i < 5000 && pool.parked() < n; ++i) std::this_thread::sleep_for(2ms);
    return pool.parked() >= n;
  }
  void open() {
    std::lock_guard lock(mu);
    gate = true;
    cv.notify_all();
  }

  std::mutex mu;
  std::condition_variable cv;
  std::set<std::thread::id> ids;
  int running = 0, done = 0;
  bool gate = false;
};

TEST_F(Pool, ABusyPoolTakesANewThreadAndParkedOnesAreReused) {
  WorkerPool pool;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.run(blocker()));
  // None waits for another: all three run at once.
  ASSERT_TRUE(waitFor([this] { return running == 3; }));
  EXPECT_EQ(pool.threads(), 3u);
  open();
  ASSERT_TRUE(waitFor([this] { return done == 3; }));
  std::set<std::thread::id> first = ids;
  ids.clear();
  for (int i = 0; i < 20; ++i) {
    // A thread that has just finished parks a moment later; until then a task gets a new one.
    ASSERT_TRUE(parks(pool, 3));
    ASSERT_TRUE(pool.run(quick()));
    ASSERT_TRUE(waitFor([this, i] { return done == 4 + i; }));
  }
  EXPECT_EQ(pool.threads(), 3u);
  for (std::thread::id id : ids) EXPECT_TRUE(first.count(id)) << "a new thread for idle work";
}

TEST_F(Pool, EveryTaskRunsWhenThreadsComeAndGo) {
  // Short tasks one after another, with threads ending between them: each must run. (Threads
  // that were detached after returning once lost the next new thread's task.)
  WorkerPool pool({.keepParked = 0, .linger = 1ms});
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(pool.run(quick()));
    ASSERT_TRUE(waitFor([this, i] { return done == i + 1; }, 5s)) << "task " << i << " never ran";
  }
}

TEST_F(Pool, IdleThreadsBeyondTheParkedFewEnd) {
  WorkerPool pool({.keepParked = 1, .linger = 50ms});
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(pool.run(blocker()));
  ASSERT_TRUE(waitFor([this] { return running == 4; }));
  open();
  ASSERT_TRUE(waitFor([this] { return done == 4; }));
  for (int i = 0; i < 200 && pool.threads() > 1; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(pool.threads(), 1u);
  ASSERT_TRUE(pool.run(quick()));
  EXPECT_TRUE(waitFor([this] { return done == 5; }));
}

TEST_F(Pool, StopWaitsForRunningTasksThenRefusesNewOnes) {
  WorkerPool pool;
  ASSERT_TRUE(pool.run(blocker()));
  ASSERT_TRUE(pool.run([] { throw std::runtime_error("task fault"); }));
  ASSERT_TRUE(waitFor([this] { return running == 1; }));
  std::thread opener([this] {
    std::this_thread::sleep_for(100ms);
    open();
  });
  pool.stop();
  EXPECT_EQ(done, 1);  // stop returned only after the blocked task ended
  EXPECT_EQ(pool.threads(), 0u);
  EXPECT_FALSE(pool.run(quick()));
  opener.join();
  EXPECT_EQ(done, 1);
}

}  // namespace
}  // namespace vx
