#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace vx {

// Runs work on a thread of its own that nobody joins. The thread is detached before work
// starts: MinGW's thread library reuses the record of a thread that is detached after it has
// returned while that thread is still ending, and the next thread created in the process then
// ends without running at all. Throws std::system_error when no thread can be had.
template <class Work>
void startDetached(Work&& work) {
  auto gate = std::make_shared<std::mutex>();
  std::unique_lock<std::mutex> hold(*gate);
  std::thread thread([gate, work = std::forward<Work>(work)]() mutable {
    { std::lock_guard<std::mutex> detached(*gate); }
    work();
  });
  thread.detach();
}

}  // namespace vx
