#include "client/app/startup.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "client/base/common.h"
#include "client/base/log.h"
#include "client/server/guard.h"
#include "client/server/server_root.h"
#include "platform/desktop/message_box.h"
#include "platform/detached_thread.h"
#include "platform/elevation.h"
#include "platform/env.h"
#include "platform/process/end_request.h"
#include "platform/single_instance.h"

namespace vx {

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kErrorBoxStyle = 0x10;  // MB_ICONERROR with the OK button
// Heads within 10 s; whole requests (a 6 MiB receipt at most) within 30 s.
constexpr ServerLimits kServerLimits{};

[[noreturn]] void blockForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

void startServer(ClientContext& ctx, const ClientParts& parts) {
  auto server = std::make_shared<LocalServer>();
  std::string err = server->listen(0);
  if (!err.empty()) fatal("پورت محلی باز نشد: " + err);
  ctx.localPort = server->port();
  Route route = routes(ctx, *parts.ui, parts.api, parts.local);
  auto head = [&ctx](const HttpRequest& req, HttpResponse& res) {
    return guardHead(ctx, req, res);
  };
  startDetached(
      [server, route, head] { server->serve(head, route.full, kServerLimits, route.quick); });
}

}  // namespace

bool ensureAdmin() {
  if (isAdmin()) return false;
  return runElevated(exePath());
}

bool singleInstance() { return takeInstanceLock("Global\\Verdanox-Windows-Single"); }

void dialogErr(const std::string& message) { messageBox(message, "Verdanox", kErrorBoxStyle); }

void fatal(const std::string& message) {
  dialogErr(message);
  std::_Exit(1);
}

void shutdown(ClientContext& ctx, int code) {
  logf("shutdown");
  {
    MutexLock lock(ctx.stateMu);
    if (ctx.restoreHook) ctx.restoreHook(ctx);
  }
  // Straight out: the server, watchdog and window threads are still running, and static
  // destructors must not race them.
  std::_Exit(code);
}

WatchdogClock systemWatchdogClock() { return systemTickClock(); }

bool heartbeatLost(const ClientContext& ctx, Clock::time_point now, Clock::time_point windowStart) {
  // The open window is the proof that the page is still there: a minimised or covered web view
  // may be throttled until its heartbeats come a minute apart.
  if (embeddedWindowOpen(ctx)) return false;
  // A connect or disconnect holds stateMu for as long as its PowerShell runs take; ending the
  // client then would cut the change short, and the page is busy waiting for its reply.
  if (resolverWorkRunning(ctx)) return false;
  auto limit = ctx.heartbeatSeen.load() ? std::chrono::seconds(12) : std::chrono::seconds(120);
  return now - std::max(ctx.lastHeartbeat.load(), windowStart) > limit;
}

void watchdogWait(ClientContext& ctx, const WatchdogClock& clock) {
  Ticker ticker(clock, std::chrono::seconds(3));
  Clock::time_point windowStart{};
  for (;;) {
    bool late = false;
    Clock::time_point now = ticker.next(late);
    if (late) {
      // Asleep, nothing could report: the heartbeats get a fresh window from now.
      windowStart = now;
      logf("awake again");
      ctx.wake.notifyWake();
    }
    if (heartbeatLost(ctx, now, windowStart)) return;
  }
}

int runClient(ClientContext& ctx, const ClientParts& parts) {
  loadState(ctx);
  if (ensureAdmin()) return 0;
  if (!singleInstance()) return 0;
  ctx.restoreHook = parts.restoreLocked;
  // From here an end requested from outside (POSIX signals) goes through the orderly shutdown,
  // so that the resolvers come back. Before this point nothing of the machine has changed.
  watchEndRequests([&ctx] { shutdown(ctx, 0); });
  // Only now is this the one client: what an earlier run left behind can be repaired before
  // anything is served.
  if (parts.repairLeftovers) parts.repairLeftovers();
  ctx.pageSecret = randHex(16);
  ctx.launchToken = randHex(16);
  ctx.launchCookie = randHex(16);
  startServer(ctx, parts);
  startDetached([&ctx] {
    watchdogWait(ctx, systemWatchdogClock());
    shutdown(ctx, 0);
  });
  logf("start v%s port=%d admin=%v", kVersion, ctx.localPort, isAdmin());
  std::string address =
      "http://127.0.0.1:" + std::to_string(ctx.localPort) + "/?k=" + ctx.launchToken;
  if (parts.watchSession) parts.watchSession();
  if (parts.runWindow && parts.runWindow(address)) shutdown(ctx, 0);
  if (parts.openWindow) parts.openWindow(address);
  if (parts.waitForever) parts.waitForever();
  blockForever();
}

}  // namespace vx
