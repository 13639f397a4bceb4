#pragma once

#include <chrono>
#include <functional>
#include <string>

// Measurements around a resolver change: how fast a resolver answers, and whether names still
// resolve afterwards.
namespace vx {

// The first ID byte of every probe query; an answer counts only when it starts with it.
inline constexpr unsigned char kProbeTag = 0x5a;

// The probe query of attempt k (RFC 1035, recursion desired, one A/IN question).
std::string probeQuery(unsigned char k);

// Best round trip, in whole milliseconds and at least 1, of three DNS queries sent over UDP to
// server:53, each on a fresh socket with a 1.5 s deadline; -1 when no attempt was answered or
// server is not an IPv4 address text (then nothing is sent). Safe to call from many threads.
int dnsPing(const std::string& server);

// A measured round trip in whole milliseconds, rounded down, 0 reported as 1.
int probeMillis(std::chrono::steady_clock::duration elapsed);

// Whether the service host (from apiBase, or the built-in host when that has none) resolves
// through the system's resolver: up to three lookups, each awaited for at most 5 s, with 700 ms
// pauses after a failed one. Takes up to about 17 s; never fails otherwise.
bool netWorks();

// The host netWorks looks up: apiBase's host without port, or the built-in service host.
std::string serviceHost(const std::string& base);

// Timing and lookup of the reachability test, replaceable by tests.
struct Reachability {
  std::function<bool(const std::string&)> lookup;  // empty: the system resolver
  std::chrono::milliseconds wait{5000};
  std::chrono::milliseconds pause{700};
  int attempts = 3;
};

// netWorks for a given host. A lookup that outlives its wait is abandoned: it finishes on its
// own thread and its result is dropped.
bool netWorksHost(const std::string& host, const Reachability& how = {});

// One lookup through the system resolver: true when it succeeded with at least one address.
bool resolveHost(const std::string& host);

}  // namespace vx
