#pragma once

#include <functional>

// The end of the user's session (log-off, restart, shut-down) while the client runs: the
// resolvers must come back before the system ends the process. Windows tells top-level windows;
// in browser mode the client has none of its own, so a hidden one listens on the initial thread.
namespace vx {

// Creates, on the calling thread, a hidden top-level window (a message-only window hears no
// session messages) whose procedure calls onEnd when the session ends, inside the handler: the
// process may be ended as soon as the handler returns. The calling thread must run a message
// loop from then on (the embedded window's, or runMessageLoop). Call once. POSIX: nothing
// (termination signals serve there).
void watchSessionEnd(std::function<void()> onEnd);

// While connected, asks the system to wait for the restore at the session's end, with the text
// "در حال برگرداندن DNS ویندوز به حالت قبل…"; released when not. Any thread; the change is made
// on the window's own thread, and a failed call is ignored. POSIX: nothing.
void holdSessionEndWhileConnected(bool connected);

// Runs the calling thread's message loop for as long as the process lives (browser mode).
// POSIX: blocks for ever without using the processor.
[[noreturn]] void runMessageLoop();

}  // namespace vx
