#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "client/base/json_text.h"

// Reading the service's and the page's JSON the way the relay needs it.
namespace vx {

// text parsed as a JSON object with every number turned into a double-precision value;
// an empty object when text is not a JSON object (null, an array, malformed, nested deeper
// than kMaxJsonDepth).
nlohmann::json parseObject(std::string_view text);

// The proof-of-work challenge: "c", a string, and "bits", an integer. Other keys are ignored.
struct PowChallenge {
  std::string C;
  std::int64_t Bits = 0;
};

// The challenge in text, or nullopt when text is not an object (or null) whose "c" is a string
// and whose "bits" is an integer, where present. Keys are matched exactly, then ignoring case.
std::optional<PowChallenge> parseChallenge(std::string_view text);

}  // namespace vx
