#include "client/server/worker_pool.h"

#include <exception>

namespace vx {

bool WorkerPool::run(std::function<void()> task) {
  Threads ended;
  bool started = false, wake = false;
  {
    std::lock_guard lock(mu_);
    ended.splice(ended.end(), ended_);
    if (!stopping_) {
      if (parked_ > queue_.size()) {
        queue_.push_back(std::move(task));
        wake = started = true;
      } else {
        try {
          threads_.emplace_front();
          // The new thread finds itself in threads_ only under the lock, after this assignment.
          threads_.front() =
              std::thread(&WorkerPool::work, this, threads_.begin(), std::move(task));
          started = true;
        } catch (const std::exception&) {
          if (!threads_.empty() && !threads_.front().joinable()) threads_.pop_front();
        }
      }
    }
  }
  // Woken after the lock is released, the parked thread does not block on it at once.
  if (wake) wake_.notify_one();
  for (std::thread& t : ended) t.join();
  return started;
}

void WorkerPool::stop() {
  Threads all;
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    dropped.swap(queue_);
    all.splice(all.end(), threads_);
    all.splice(all.end(), ended_);
  }
  wake_.notify_all();
  for (std::thread& t : all) {
    if (t.get_id() == std::this_thread::get_id())
      t.detach();  // stop() from one of the tasks: this thread is still running, so safe
    else if (t.joinable())
      t.join();
  }
}

std::size_t WorkerPool::threads() const {
  std::lock_guard lock(mu_);
  return threads_.size();
}

std::size_t WorkerPool::parked() const {
  std::lock_guard lock(mu_);
  return parked_ - queue_.size();
}

void WorkerPool::runTask(const std::function<void()>& task) {
  try {
    task();
  } catch (...) {
    // A task reports its own faults; one that escapes must not end the process.
  }
}

void WorkerPool::work(Threads::iterator self, std::function<void()> task) {
  for (;;) {
    runTask(task);
    task = nullptr;  // its captures go before the thread parks
    std::unique_lock lock(mu_);
    for (;;) {
      if (stopping_) return;
      ++parked_;
      bool woken =
          wake_.wait_for(lock, options_.linger, [this] { return stopping_ || !queue_.empty(); });
      --parked_;
      if (stopping_) return;
      if (woken) break;
      if (parked_ >= options_.keepParked) {
        // Idle for the whole linger with enough others parked: leave, to be joined later.
        ended_.splice(ended_.end(), threads_, self);
        return;
      }
    }
    task = std::move(queue_.front());
    queue_.pop_front();
  }
}

}  // namespace vx
