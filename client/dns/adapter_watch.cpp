#include "client/dns/adapter_watch.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

#include "client/base/log.h"
#include "client/base/wake.h"
#include "client/context/context.h"
#include "client/dns/adapters.h"
#include "client/dns/powershell.h"
#include "client/dns/resolvers.h"
#include "platform/detached_thread.h"
#include "platform/net/ifaces.h"

namespace vx {

namespace {

// The watch's own record, one per process: its thread lives until the process ends. mu guards
// everything but reported, which the context's stateMu guards; mu is never held while stateMu is
// taken, so that stateMu -> mu is the only order.
struct Watch {
  std::mutex mu;
  ClientContext* ctx = nullptr;  // of the last watchAdaptersLocked
  std::condition_variable cv;
  bool started = false;  // the thread, the notices and the wake-up listener exist
  bool active = false;   // connected by this process: the thread checks
  bool poked = false;    // check at once
  std::optional<NetView> baseline;
  std::function<std::optional<NetView>()> source;
  std::chrono::milliseconds period = kWatchPeriod;
  std::unique_ptr<NetChangeListener> notices;
  std::set<std::int64_t> reported;  // adapters logged as changed by someone else
};

// Never destroyed: its thread waits on it until the process ends, past the static destructors.
Watch& watch() {
  static Watch& w = *new Watch;
  return w;
}

std::optional<NetView> currentView() {
  std::function<std::optional<NetView>()> source;
  {
    std::lock_guard lock(watch().mu);
    source = watch().source;
  }
  return source ? source() : readNetView();
}

bool differsFromBaseline(const std::optional<NetView>& now) {
  Watch& w = watch();
  std::lock_guard lock(w.mu);
  return w.active && now && now != w.baseline;
}

// One check: the view read without any lock, and only when it differs, again under stateMu
// (a connect may have run meanwhile) right before the query that it then stands for.
void checkOnce() {
  if (!differsFromBaseline(currentView())) return;
  ClientContext* ctx = nullptr;
  {
    std::lock_guard lock(watch().mu);
    ctx = watch().ctx;
  }
  if (!ctx) return;
  ResolverWork working(*ctx);  // the watchdog waits for it, as for a connect
  MutexLock state(ctx->stateMu);
  std::optional<NetView> now = currentView();
  {
    Watch& w = watch();
    std::lock_guard lock(w.mu);
    if (!w.active || !now || now == w.baseline) return;
    w.baseline = now;
  }
  takeUpNewAdaptersLocked(*ctx);
}

[[noreturn]] void watchLoop() {
  Watch& w = watch();
  std::unique_lock lock(w.mu);
  for (;;) {
    w.cv.wait(lock, [&] { return w.active; });
    w.cv.wait_for(lock, w.period, [&] { return w.poked || !w.active; });
    w.poked = false;
    if (!w.active) continue;
    lock.unlock();
    checkOnce();
    lock.lock();
  }
}

}  // namespace

std::optional<NetView> readNetView() {
  std::optional<std::vector<NetInterface>> all = listNetInterfaces();
  std::optional<std::vector<std::int64_t>> routes = defaultRouteInterfaces();
  if (!all || !routes) return std::nullopt;
  std::set<std::int64_t> up, routed;
  for (const NetInterface& i : *all) {
    if (i.up) up.insert(i.index);
  }
  for (std::int64_t r : *routes) {
    if (up.count(r)) routed.insert(r);
  }
  const std::set<std::int64_t>& internet = routed.empty() ? up : routed;
  return NetView{{internet.begin(), internet.end()}};
}

void setNetViewSource(std::function<std::optional<NetView>()> source) {
  std::lock_guard lock(watch().mu);
  watch().source = std::move(source);
}

void setWatchPeriod(std::chrono::milliseconds period) {
  std::lock_guard lock(watch().mu);
  watch().period = period;
}

void markAdapterViewLocked() {
  std::optional<NetView> now = currentView();
  std::lock_guard lock(watch().mu);
  watch().baseline = now;
}

void watchAdaptersLocked(ClientContext& ctx) {
  Watch& w = watch();
  bool first = false;
  {
    std::lock_guard lock(w.mu);
    w.ctx = &ctx;
    w.active = true;
    first = !w.started;
    w.started = true;
  }
  w.cv.notify_all();
  if (!first) return;
  try {
    startDetached(watchLoop);
  } catch (const std::system_error&) {
    logf("adapter watch: no thread");
    std::lock_guard lock(w.mu);
    w.started = false;
    return;
  }
  // Notices and wake-ups only hurry the check along; the period alone would find every change.
  std::unique_ptr<NetChangeListener> notices = listenNetChanges(checkAdaptersNow);
  {
    std::lock_guard lock(w.mu);
    w.notices = std::move(notices);
  }
  ctx.wake.onWake(checkAdaptersNow);
}

void unwatchAdaptersLocked() {
  Watch& w = watch();
  w.reported.clear();
  {
    std::lock_guard lock(w.mu);
    w.active = false;
  }
  w.cv.notify_all();
}

void checkAdaptersNow() {
  Watch& w = watch();
  {
    std::lock_guard lock(w.mu);
    w.poked = true;
  }
  w.cv.notify_all();
}

void takeUpNewAdaptersLocked(ClientContext& ctx) {
  const std::vector<std::string> servers = connectedServersLocked(ctx);
  if (servers.empty() || !ctx.state.Connected) return;
  // The query alone decides: the fallback discovery cannot read hand-set resolvers, and an
  // adapter recorded through it would come back as automatic.
  Result<std::vector<Iface>> found = listIfacesPS();
  if (!found.ok()) return;  // logged by the query
  std::vector<Iface> fresh;
  for (const Iface& i : found.value) {
    if (!changedByUsLocked(ctx, i.Idx)) {
      fresh.push_back(i);
    } else if (!holdsOurServersLocked(ctx, i.Static) && watch().reported.insert(i.Idx).second) {
      logf("adapter %d changed by someone else while connected; left alone", i.Idx);
    }
  }
  if (fresh.empty()) return;
  // On record, and saved, before any of them changes.
  recordNewAdaptersLocked(ctx, fresh);
  bool changed = false;
  for (const Iface& i : fresh) {
    PsResult r = ps(applyScript({i}, servers));
    if (!r.ok()) {
      logf("new adapter %d: change failed: %v", i.Idx, r.error);
      continue;
    }
    noteChangedLocked(ctx, {i});
    logf("new adapter %d: connected servers applied", i.Idx);
    changed = true;
  }
  if (changed) ps(kFlushScript);
}

}  // namespace vx
