#pragma once

#include <functional>

// Requests from outside to end the program in order: POSIX's termination signals (SIGTERM,
// SIGINT, SIGHUP). On Windows the session's end reaches the program as window messages instead,
// so nothing is watched here.
namespace vx {

// Runs handler on a thread of its own each time an end is requested, never inside a signal
// handler. Call it before any other thread starts: POSIX blocks the signals in the calling
// thread, and only threads started after it inherit that. Children started through this
// platform layer get the default signal mask back. Throws std::system_error when no thread can
// be had (as startDetached does).
void watchEndRequests(std::function<void()> handler);

}  // namespace vx
