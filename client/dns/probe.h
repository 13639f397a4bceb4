#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// What a series of probes of one server found: the best round trip (ms), the median of the
// answered round trips (the mean of the two middle ones for an even count, rounded down), the
// mean absolute difference between consecutive answered round trips in probe order (jitter,
// rounded down), all in whole milliseconds and -1 when too few answered (none; fewer than two
// for jitter), and the whole per cent of probes lost (rounded down).
struct PingStats {
  int ms = -1;
  int median = -1;
  int jitter = -1;
  int loss = 100;
  bool operator==(const PingStats&) const = default;
};

// The figures of a series from its round trips in probe order (nullopt: lost). An empty series
// is all lost.
PingStats pingStats(const std::vector<std::optional<int>>& rtts);

// n probes (1 to 20) of server:53, probe k (k = 1..n, in the query's second ID byte) sent
// (k - 1) * spacing after the first, each on a fresh socket with its own 1.5 s deadline, all on
// the calling thread. An answer counts for probe k when it comes in time, is longer than a DNS
// header and starts with kProbeTag and k; a second copy is ignored; anything else is lost. Text
// that is no IPv4 address sends nothing and is all lost. Safe to call from many threads.
PingStats dnsPingSeries(const std::string& server, int n,
                        std::chrono::milliseconds spacing = std::chrono::milliseconds(100));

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
