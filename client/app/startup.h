#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "client/base/wake.h"
#include "client/context/context.h"
#include "client/server/server.h"
#include "client/server/ui_tree.h"

// The client's entry, its elevation and single-instance rules, the watchdog and the one way out.
namespace vx {

// What start-up wires together. The parts live in modules that build on this one, so the
// executable hands them in.
struct ClientParts {
  const UiTree* ui = nullptr;
  Handler api;                                             // "/api/..."
  Route local;                                             // "/local/..."
  std::string (*restoreLocked)(ClientContext&) = nullptr;  // undo a recorded change; stateMu held
  // Run once this process is known to be the only client: removes what an earlier run left
  // behind (script files, a recorded DNS change). Takes stateMu itself.
  std::function<void()> repairLeftovers;
  std::function<bool(const std::string&)> runWindow;   // embedded window; false: unavailable
  std::function<void(const std::string&)> openWindow;  // browser window, returns at once
  // On the initial thread before the window: whatever must hear the session's end there.
  std::function<void()> watchSession;
  // What the initial thread does once the browser window is open; never returns. Without it
  // the thread blocks for ever.
  std::function<void()> waitForever;
};

// The whole start-up: state, elevation, single instance, the restore of an earlier run's
// change, the per-run secrets, the listener, the server and watchdog threads, the start log
// line and the window, all on ctx. Returns the exit code when the process should simply end (0:
// an elevated copy took over, or another instance runs); otherwise it never returns.
int runClient(ClientContext& ctx, const ClientParts& parts);

// Starts an elevated copy when this process is not elevated. True when that copy was started
// and this process must end.
bool ensureAdmin();

// Takes the computer-wide "Global\Verdanox-Windows-Single" lock. False when another client runs.
bool singleInstance();

// Shows message in an error box captioned "Verdanox" and returns when it is closed.
void dialogErr(const std::string& message);

// dialogErr, then ends the process with exit code 1 without any clean-up.
[[noreturn]] void fatal(const std::string& message);

// The orderly end of a running client: logs "shutdown", puts the recorded DNS servers back
// under ctx.stateMu with ctx.restoreHook (a failure is ignored) and ends the process with code
// at once.
[[noreturn]] void shutdown(ClientContext& ctx, int code) VX_EXCLUDES(ctx.stateMu);

// The clock the watchdog runs on; tests replace it.
using WatchdogClock = TickClock;

// The real monotonic clock.
WatchdogClock systemWatchdogClock();

// True when the page has stopped reporting at now: more than 12 s since the later of the last
// heartbeat and windowStart once a heartbeat was seen, else more than 120 s since that (the last
// heartbeat is the start time until one comes). Never while the embedded window is open
// (EmbeddedWindowOpen) or a connect or disconnect runs (ResolverWork).
bool heartbeatLost(const ClientContext& ctx, std::chrono::steady_clock::time_point now,
                   std::chrono::steady_clock::time_point windowStart = {});

// Checks every 3 s from its start and returns at the first check that finds the heartbeat lost.
// Only time awake counts: a check that comes more than a period late (the computer slept, or the
// process was frozen) opens a fresh window at that moment, restarts the schedule from there and
// tells the wake-up listeners (ctx.wake).
void watchdogWait(ClientContext& ctx, const WatchdogClock& clock);

}  // namespace vx
