#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The client's persisted record, "state.json" in the data folder, and the one lock.
namespace vx {

// A DNS entry that the user added.
struct Custom {
  std::string Name;
  std::string P;  // primary IPv4 resolver
  std::string S;  // secondary, may be empty
  bool operator==(const Custom&) const = default;
};

// The most DNS entries of the user's the record keeps: further ones are dropped, whether they
// come from the page or from the file.
inline constexpr std::size_t kMaxCustom = 30;

// The largest state.json that is read: a longer file is a bad file, and leaves every default.
inline constexpr std::size_t kMaxStateBytes = 1024 * 1024;

struct State {
  std::string Token;   // session token; never written as is
  std::string TokEnc;  // Base64 of the protected token, recomputed on every save
  std::string Email;
  bool IntroSeen = false;
  bool Welcome = false;
  std::optional<std::vector<vx::Custom>> Custom;  // nullopt is written as null, empty as []
  std::optional<std::vector<std::string>> Selected;
  bool Connected = false;
  std::string Prev;  // raw JSON of the adapters' settings before the change; "" when none
};

// The process-wide record and its lock.
State& state();
extern std::mutex stateMu;

// Heartbeat record: the last sign of life from the page (monotonic), and whether one came.
// Atomic instead of under stateMu: a connect holds stateMu across seconds of PowerShell, and a
// heartbeat must count from the moment it arrives, not from when that lock comes free.
extern std::atomic<std::chrono::steady_clock::time_point> lastHeartbeat;
extern std::atomic<bool> heartbeatSeen;

// Marks a change of the machine's resolvers (a connect or a disconnect) as running for the
// object's lifetime. The watchdog never ends the client while one runs.
class ResolverWork {
 public:
  ResolverWork();
  ~ResolverWork();
  ResolverWork(const ResolverWork&) = delete;
  ResolverWork& operator=(const ResolverWork&) = delete;
};

// True while any ResolverWork exists.
bool resolverWorkRunning();

// Marks the embedded window as open for the object's lifetime. An open window is the proof that
// the page is still with the user, whether or not its heartbeats arrive: a minimised or covered
// web view may be throttled for minutes. The watchdog never ends the client while one exists.
class EmbeddedWindowOpen {
 public:
  EmbeddedWindowOpen();
  ~EmbeddedWindowOpen();
  EmbeddedWindowOpen(const EmbeddedWindowOpen&) = delete;
  EmbeddedWindowOpen& operator=(const EmbeddedWindowOpen&) = delete;
};

// True while any EmbeddedWindowOpen exists.
bool embeddedWindowOpen();

// Fills state() from state.json. Any failure keeps the defaults of the fields concerned; a file
// longer than kMaxStateBytes, or one that is not a regular file, is not taken at all. Called
// once at start-up, before other threads exist; takes no lock.
void loadState();

// Writes state() to state.json through state.json.tmp and an atomic rename. The caller holds
// stateMu. Failures leave the old file in place and are not reported.
void saveStateLocked();

// Tells listener whether the client is connected: at once, then on every save that changes it,
// with stateMu held (so the listener must not take it, and should only post). Takes stateMu.
void watchConnected(std::function<void(bool)> listener);

// The exact text saveStateLocked writes for a record (TokEnc already computed). Exposed for
// tests and for the JSON writer's callers.
std::string encodeState(const State& st);

// Decodes a state.json text into st, field by field; unknown keys are ignored, a field of the
// wrong type keeps its value in st, and text that is not JSON changes nothing. Custom entries
// beyond kMaxCustom are dropped.
void decodeState(const std::string& text, State& st);

}  // namespace vx
