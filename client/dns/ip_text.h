#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// Recognition of IP address literals without touching the network.
namespace vx {

// The four bytes of a dotted-quad IPv4 address: four decimal parts of 0 to 255 without leading
// zeros. nullopt for anything else.
std::optional<std::array<unsigned char, 4>> parseIPv4(std::string_view s);

// The 16 bytes of an IPv6 address in colon-hexadecimal form, with at most one "::" (standing for
// at least one group of zeros) and an optional dotted-quad tail; no zone. nullopt otherwise.
std::optional<std::array<unsigned char, 16>> parseIPv6(std::string_view s);

// Whether s is a dotted-quad IPv4 address (parseIPv4).
bool isIPv4Literal(std::string_view s);

// Whether s is an IPv6 address (parseIPv6).
bool isIPv6Literal(std::string_view s);

// Either of the two.
bool isIPLiteral(std::string_view s);

// The canonical dotted-decimal form of text when it is an IPv4 address, written as a dotted
// quad or in the IPv4-mapped IPv6 form ("::ffff:1.2.3.4"); nullopt for anything else.
std::optional<std::string> canonicalIPv4(std::string_view text);

}  // namespace vx
