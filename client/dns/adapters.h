#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

// Discovery of the network adapters that carry the internet traffic.
namespace vx {

// One adapter. The JSON form {"idx","name","static"} is what the adapter query script prints
// and what the adapter snapshot stores.
struct Iface {
  std::int64_t Idx = 0;  // Windows interface index (ifIndex)
  std::string Name;      // empty from the query script; the interface name from the fallback
  std::string Static;    // hand-set IPv4 resolvers as Windows stores them; "" when automatic
  bool operator==(const Iface&) const = default;
};

// The log form of an adapter, like a Go struct under %v: "{12 Ethernet }".
std::string logText(const Iface& i);

// The adapter list for logging: "[{12 Ethernet } {7  8.8.8.8}]".
std::string logText(const std::vector<Iface>& list);

// Compact JSON of the list, keys in the order idx, name, static (the adapter snapshot form).
std::string encodeIfaces(const std::vector<Iface>& list);

// Decodes a JSON array of adapter records. Missing keys keep their defaults; nullopt when the
// text is not such an array, with the decoder's message in *why when given.
std::optional<std::vector<Iface>> decodeIfaces(std::string_view json, std::string* why = nullptr);

// The adapter list in the query script's output: its byte-order mark and surrounding white space
// dropped, then decodeIfaces.
std::optional<std::vector<Iface>> parseAdapterOutput(std::string_view out,
                                                     std::string* why = nullptr);

// The fixed adapter query script (LF line ends): prints the 'Up' adapters behind the IPv4
// default routes, lowest metric first, or every 'Up' adapter when none, as a compact JSON array.
extern const char kAdapterQueryScript[];

// The adapters to change: the query script's list, else the fallback's one adapter (logged).
// The list is never empty on success; the only error is "no_adapter".
Result<std::vector<Iface>> listIfaces();

// Runs the adapter query script and decodes its output (byte-order mark and surrounding white
// space dropped). Errors: the runner's message, or "no_adapter" for unreadable or empty output;
// each case is logged.
Result<std::vector<Iface>> listIfacesPS();

// The fallback: the interface holding the local address the system picks for a UDP socket
// connected (nothing sent) to 8.8.8.8:53. Zero or one element, Static always empty.
std::vector<Iface> goIfaces();

// goIfaces towards another IPv4 address; an empty list when target is not one. goIfaces is
// goIfacesVia("8.8.8.8").
std::vector<Iface> goIfacesVia(const std::string& target);

// Points the fallback at another address for the rest of the process (tests use a loopback
// address so the result does not depend on the machine's routes; "" makes it find nothing).
void setFallbackTarget(const std::string& target);

}  // namespace vx
