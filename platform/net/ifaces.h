#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Network interface enumeration, the IPv4 default routes and the system's notice of changes to
// either: the fallback adapter discovery and the in-process view of the internet adapters.
namespace vx {

struct NetInterface {
  std::int64_t index = 0;              // interface index (Windows: IfIndex)
  std::string name;                    // Windows: the friendly name; POSIX: the kernel name
  std::vector<std::string> addresses;  // unicast addresses as canonical IP text, in order
  bool up = false;  // carries traffic (Windows: OperStatus Up; POSIX: IFF_UP and IFF_RUNNING)
};

// The system's interfaces in the order it lists them; nullopt when they cannot be listed.
std::optional<std::vector<NetInterface>> listNetInterfaces();

// The interface index of every IPv4 default route (0.0.0.0/0), in the order the system lists
// the routes; an interface with two such routes appears twice. nullopt when the routing table
// cannot be read.
std::optional<std::vector<std::int64_t>> defaultRouteInterfaces();

// The local IPv4 address the system picks for a UDP socket connected to ipv4:port. Nothing is
// sent. "" when ipv4 is not an IPv4 address or the connect fails (for example without a route).
std::string udpLocalAddress(const std::string& ipv4, std::uint16_t port);

// Holds a subscription to the system's change notices; destroying it ends the subscription
// and waits for a notice being delivered.
class NetChangeListener {
 public:
  virtual ~NetChangeListener() = default;
};

// Calls onChange, on a thread of the system's or of the listener's own, each time an interface
// or an IPv4 route is added, removed or changed, for as long as the returned object lives.
// onChange must return promptly. nullptr when the system offers no such notice. A system may
// accept the subscription and never call (Wine's calls are stubs), so callers keep a periodic
// check of their own.
std::unique_ptr<NetChangeListener> listenNetChanges(std::function<void()> onChange);

}  // namespace vx
