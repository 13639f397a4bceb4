#pragma once

#include <string>

namespace vx {

// The client's version, sent in the start log line, the state endpoint and the User-Agent. It is
// the project's version in the top CMakeLists.txt, handed in by the build as VX_VERSION.
inline constexpr const char kVersion[] = VX_VERSION;

// The service origin used when VERDANOX_API is unset or empty.
inline constexpr const char kDefaultApiBase[] = "https://api.verdanox.net";

// The service base URL, fixed once at process start from VERDANOX_API (when set and not
// empty) or kDefaultApiBase. Paths are appended to it by plain concatenation.
const std::string& apiBase();

// 2n lowercase hexadecimal characters from n bytes of the system's secure random source,
// high nibble first; "" for n == 0. Aborts the process if the generator fails, since the
// per-run secrets must never be predictable.
std::string randHex(std::size_t n);

}  // namespace vx
