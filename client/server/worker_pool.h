#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace vx {

// Threads for work that may block for seconds (a connect, a sign-in) beside work that must
// answer at once (heartbeats, state). A task never waits for another: it goes to a parked
// thread, or to a new one when every thread is busy. Threads that stay idle past the linger
// end, except the last few parked ones. Threads are always joined, never detached: with
// MinGW's thread library, detaching a thread that has already returned can recycle its record
// while it is still ending, and the next new thread then ends without running its function.
class WorkerPool {
 public:
  struct Options {
    std::size_t keepParked = 2;               // idle threads that stay however long they wait
    std::chrono::milliseconds linger{5'000};  // how long any other idle thread stays
  };

  WorkerPool() : WorkerPool(Options{}) {}
  explicit WorkerPool(Options options) : options_(options) {}
  ~WorkerPool() { stop(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Starts task on a thread of its own. False when no thread can be had, or after stop();
  // the task is then dropped.
  bool run(std::function<void()> task);

  // Waits for the running tasks to end and joins every thread; later run() calls fail.
  void stop();

  // Threads that exist now, busy or parked.
  std::size_t threads() const;
  // Threads parked now, free for the next task.
  std::size_t parked() const;

 private:
  using Threads = std::list<std::thread>;
  void work(Threads::iterator self, std::function<void()> task);
  static void runTask(const std::function<void()>& task);

  const Options options_;
  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;  // each has a parked thread on its way to it
  Threads threads_;                          // every live thread
  Threads ended_;  // threads that left on their own; joined by the next run() or stop()
  std::size_t parked_ = 0;
  bool stopping_ = false;
};

}  // namespace vx
