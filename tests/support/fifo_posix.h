#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace vx::test {

// Plants a FIFO at path. False when it could not be made.
inline bool plantFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0666) == 0; }

// Runs op on a thread of its own and tells whether it returned within limit. An op that is
// still held by the FIFO at fifo by then (an open that waits for the other end, or a read that
// waits for data) is let go, so that the test can report the failure and go on: a reader is
// kept at the FIFO until op has returned (a writer never meets a FIFO without one), and a
// writer comes and goes (a waiting reader then reads the end).
inline bool returnsWithin(const std::function<void()>& op, const std::string& fifo,
                          std::chrono::milliseconds limit) {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  std::thread t([&] {
    op();
    done.set_value();
  });
  bool prompt = finished.wait_for(limit) == std::future_status::ready;
  int reader = -1;
  while (finished.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    if (reader < 0) reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  t.join();
  if (reader >= 0) ::close(reader);
  return prompt;
}

}  // namespace vx::test
