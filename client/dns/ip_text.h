#pragma once

#include <string_view>

// Recognition of IP address literals without touching the network.
namespace vx {

// A dotted-quad IPv4 address: four decimal parts of 0 to 255 without leading zeros.
bool isIPv4Literal(std::string_view s);

// An IPv6 address in colon-hexadecimal form, with at most one "::" and an optional dotted-quad
// tail; no zone.
bool isIPv6Literal(std::string_view s);

// Either of the two.
bool isIPLiteral(std::string_view s);

}  // namespace vx
