#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vx {

// Standard Base64 (RFC 4648 alphabet) with "=" padding.
std::string base64Encode(std::string_view bytes);

// Decodes standard, padded Base64; CR and LF are skipped. nullopt on any other character,
// wrong padding or a length that is not a multiple of four.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace vx
