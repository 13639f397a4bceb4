#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Network interface enumeration for the fallback adapter discovery.
namespace vx {

struct NetInterface {
  std::int64_t index = 0;              // interface index (Windows: IfIndex)
  std::string name;                    // Windows: the friendly name; POSIX: the kernel name
  std::vector<std::string> addresses;  // unicast addresses as canonical IP text, in order
};

// The system's interfaces in the order it lists them; nullopt when they cannot be listed.
std::optional<std::vector<NetInterface>> listNetInterfaces();

// The local IPv4 address the system picks for a UDP socket connected to ipv4:port. Nothing is
// sent. "" when ipv4 is not an IPv4 address or the connect fails (for example without a route).
std::string udpLocalAddress(const std::string& ipv4, std::uint16_t port);

}  // namespace vx
