#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "client/base/mutex.h"

// Periodic ticks that notice when they come late, and the wake-ups that this reveals: a computer
// that slept, or a process that was frozen, sees its next tick far past its time. The watchdog
// owns the one ticker that reports wake-ups; other parts listen through the client context's
// WakeListeners.
namespace vx {

// The monotonic clock a ticker runs on; tests replace it.
struct TickClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::steady_clock::time_point)> sleepUntil;
};

// The real monotonic clock.
TickClock systemTickClock();

// Ticks every period from its construction. A tick that comes more than one period late is a
// wake-up: the schedule restarts from that moment instead of replaying the ticks it missed.
class Ticker {
 public:
  Ticker(TickClock clock, std::chrono::steady_clock::duration period);

  // Sleeps until the next tick and returns the time it came, with late set to whether it was
  // a wake-up.
  std::chrono::steady_clock::time_point next(bool& late);

 private:
  TickClock clock_;
  std::chrono::steady_clock::duration period_;
  std::chrono::steady_clock::time_point due_;
};

// Who hears of wake-ups.
class WakeListeners {
 public:
  // Adds a listener. Listeners run one after another on the thread that found the wake-up (the
  // watchdog's), so each must return promptly and hand long work to a thread of its own. They
  // are never removed.
  void onWake(std::function<void()> listener) VX_EXCLUDES(mu_);

  // Calls every listener, in the order they were added, without holding the list's lock. The
  // watchdog calls it on a late tick.
  void notifyWake() VX_EXCLUDES(mu_);

 private:
  Mutex mu_;
  std::vector<std::function<void()>> listeners_ VX_GUARDED_BY(mu_);
};

}  // namespace vx
