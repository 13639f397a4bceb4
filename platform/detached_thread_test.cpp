#include "platform/detached_thread.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

namespace vx {
namespace {

// Threads that return at once, each started right after the last: every one of them runs, and
// so do threads started after them.
TEST(StartDetached, EveryShortThreadRuns) {
  constexpr int kThreads = 3000;
  struct Count {
    std::mutex mu;
    std::condition_variable cv;
    int ran = 0;
  };
  auto count = std::make_shared<Count>();  // outlives this test if a thread is late
  for (int i = 0; i < kThreads; ++i) {
    startDetached([count] {
      std::lock_guard lock(count->mu);
      if (++count->ran == kThreads) count->cv.notify_all();
    });
  }
  std::unique_lock lock(count->mu);
  // Generous: a thread that never ran leaves the count short for ever.
  EXPECT_TRUE(
      count->cv.wait_for(lock, std::chrono::seconds(60), [&] { return count->ran == kThreads; }))
      << count->ran << " of " << kThreads << " threads ran";
}

}  // namespace
}  // namespace vx
