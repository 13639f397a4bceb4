#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "client/base/mutex.h"
#include "client/base/wake.h"
#include "client/context/state.h"

// What one run of the client shares between its rooms.
namespace vx {

// What this process did to the adapters since the change on record began. Never saved: after a
// restart the record (State::Prev) alone remains.
struct OurChange {
  std::vector<std::string> connected;             // servers of the last successful connect
  std::vector<std::vector<std::string>> applied;  // every server list a change script set
  std::set<std::int64_t> changed;                 // adapters that hold such a list by our doing
};

// The client context: the per-run secrets and port, the state record and its lock, the
// heartbeat record and the hooks that rooms above hand each other. Each program's main builds
// one and hands it by reference to what needs it; tests build their own.
class ClientContext {
 public:
  ClientContext() = default;
  ClientContext(const ClientContext&) = delete;
  ClientContext& operator=(const ClientContext&) = delete;

  // The per-run values that gate the local server. Start-up sets them once, before the server
  // thread starts; afterwards they are only read, so they need no lock.
  std::string pageSecret;    // 32 hex characters, required in X-VX
  std::string launchToken;   // 32 hex characters, in the launch address only
  std::string launchCookie;  // 32 hex characters, the vx cookie's value; never in an address
  int localPort = 0;         // the listener's port

  // The one lock, and the record it guards. A connect or disconnect holds it across seconds of
  // PowerShell; everything else holds it for a copy or a save.
  Mutex stateMu;
  State state VX_GUARDED_BY(stateMu);
  // Kept beside the record, under the same lock.
  OurChange ourChange VX_GUARDED_BY(stateMu);

  // Heartbeat record: the last sign of life from the page (monotonic), and whether one came.
  // Atomic instead of under stateMu: a connect holds stateMu across seconds of PowerShell, and a
  // heartbeat must count from the moment it arrives, not from when that lock comes free.
  std::atomic<std::chrono::steady_clock::time_point> lastHeartbeat{
      std::chrono::steady_clock::now()};
  std::atomic<bool> heartbeatSeen{false};

  // Who hears that the computer woke up (the watchdog tells them).
  WakeListeners wake;

  // Undoes a recorded DNS change, with stateMu held; "" or the error. Set once by start-up before
  // any thread that could end the client exists; the rooms that know how live above this one.
  std::string (*restoreHook)(ClientContext& ctx) = nullptr;

 private:
  friend class ResolverWork;
  friend class EmbeddedWindowOpen;
  friend bool resolverWorkRunning(const ClientContext& ctx);
  friend bool embeddedWindowOpen(const ClientContext& ctx);
  friend void saveStateLocked(ClientContext& ctx);
  friend void watchConnected(ClientContext& ctx, std::function<void(bool)> listener);
  friend void reportConnectedLocked(ClientContext& ctx);

  std::atomic<int> resolverWork_{0};
  std::atomic<int> embeddedWindows_{0};
  std::function<void(bool)> connectedListener_ VX_GUARDED_BY(stateMu);
  bool connectedReported_ VX_GUARDED_BY(stateMu) = false;
};

// Marks a change of the machine's resolvers (a connect, a disconnect, a new adapter taken up) as
// running for the object's lifetime. The watchdog never ends the client while one runs.
class ResolverWork {
 public:
  explicit ResolverWork(ClientContext& ctx);
  ~ResolverWork();
  ResolverWork(const ResolverWork&) = delete;
  ResolverWork& operator=(const ResolverWork&) = delete;

 private:
  ClientContext& ctx_;
};

// True while any ResolverWork of ctx exists.
bool resolverWorkRunning(const ClientContext& ctx);

// Marks the embedded window as open for the object's lifetime. An open window is the proof that
// the page is still with the user, whether or not its heartbeats arrive: a minimised or covered
// web view may be throttled for minutes. The watchdog never ends the client while one exists.
class EmbeddedWindowOpen {
 public:
  explicit EmbeddedWindowOpen(ClientContext& ctx);
  ~EmbeddedWindowOpen();
  EmbeddedWindowOpen(const EmbeddedWindowOpen&) = delete;
  EmbeddedWindowOpen& operator=(const EmbeddedWindowOpen&) = delete;

 private:
  ClientContext& ctx_;
};

// True while any EmbeddedWindowOpen of ctx exists.
bool embeddedWindowOpen(const ClientContext& ctx);

// Fills ctx.state from state.json. Any failure keeps the defaults of the fields concerned; a
// file longer than kMaxStateBytes, or one that is not a regular file, is not taken at all.
// Called once at start-up, before other threads exist.
void loadState(ClientContext& ctx) VX_EXCLUDES(ctx.stateMu);

// Writes ctx.state to state.json through state.json.tmp and an atomic rename. Failures leave the
// old file in place and are not reported.
void saveStateLocked(ClientContext& ctx) VX_REQUIRES(ctx.stateMu);

// Tells listener whether the client is connected: at once, then on every save that changes it,
// with stateMu held (so the listener must not take it, and should only post).
void watchConnected(ClientContext& ctx, std::function<void(bool)> listener)
    VX_EXCLUDES(ctx.stateMu);

}  // namespace vx
