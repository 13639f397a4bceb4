/*
 * POSIX versions: the session-end watch and hold do nothing, and the loop only sleeps.
 */
#include <chrono>
#include <thread>

#include "client/window/session.h"

namespace vx {

void watchSessionEnd(std::function<void()>) {}

void holdSessionEndWhileConnected(bool) {}

void runMessageLoop() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

}  // namespace vx
