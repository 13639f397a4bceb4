#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

// The one JSON text writer of the client. Strings are escaped HTML-safe (<, >, & as \u003c,
// \u003e, \u0026; U+2028 and U+2029 as \u2028, \u2029; other control characters as short or
// \u00XX escapes; invalid UTF-8 as \ufffd). Map keys come out in ascending byte order
// (nlohmann::json), record fields in declared order (nlohmann::ordered_json). Floating-point
// numbers are written with digits that read back as the same double (the shortest such in
// nearly every case), in exponent form below 1e-6 and from 1e21 up. indent 0 is compact; otherwise
// every nested element starts on a line of its own, indented by `indent` spaces per level. Returns
// nullopt when the value cannot be encoded (a NaN or infinite number).
std::optional<std::string> writeJson(const nlohmann::ordered_json& value, int indent = 0);
std::optional<std::string> writeJson(const nlohmann::json& value, int indent = 0);

// Nesting deeper than this is refused rather than parsed: the writer recurses, and a hostile
// text must not exhaust a thread's stack.
inline constexpr int kMaxJsonDepth = 1000;

// True when the brackets of text, outside strings, nest no deeper than limit.
bool jsonNestingWithin(std::string_view text, int limit = kMaxJsonDepth);

}  // namespace vx
