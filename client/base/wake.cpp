#include "client/base/wake.h"

#include <thread>
#include <utility>

namespace vx {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

TickClock systemTickClock() {
  return {[] { return Clock::now(); },
          [](Clock::time_point t) { std::this_thread::sleep_until(t); }};
}

Ticker::Ticker(TickClock clock, Clock::duration period)
    : clock_(std::move(clock)), period_(period), due_(clock_.now() + period) {}

Clock::time_point Ticker::next(bool& late) {
  clock_.sleepUntil(due_);
  Clock::time_point now = clock_.now();
  late = now - due_ > period_;
  // A late tick starts a fresh schedule; an on-time one keeps the fixed grid, so small delays
  // do not add up.
  due_ = (late ? now : due_) + period_;
  return now;
}

void WakeListeners::onWake(std::function<void()> listener) {
  MutexLock lock(mu_);
  listeners_.push_back(std::move(listener));
}

void WakeListeners::notifyWake() {
  std::vector<std::function<void()>> copy;
  {
    MutexLock lock(mu_);
    copy = listeners_;
  }
  for (const auto& listener : copy) listener();
}

}  // namespace vx
