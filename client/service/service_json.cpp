/*
 * Parses JSON text from the service and the page in two ways: as a general object whose numbers
 * all become doubles, or as a proof-of-work challenge with checked field types. Both paths first
 * pass through parseAny, which checks nesting depth and then parses without exceptions. Malformed
 * or too-deep text comes back as a discarded value, which each caller turns into its own failure
 * result. Challenge fields are found through field, which tries an exact key before a
 * case-insensitive scan.
 */
#include "client/service/service_json.h"

#include <cctype>
#include <cstdint>
#include <vector>

#include "client/base/json_text.h"
#include "platform/text.h"

namespace vx {

namespace {

// Every integer in v becomes a double, as a decoder into untyped values would give it.
void numbersToDouble(nlohmann::json& root) {
  // An explicit stack of pointers walks the tree instead of recursion; each node is converted on
  // its own, so the visiting order does not matter.
  std::vector<nlohmann::json*> todo{&root};
  while (!todo.empty()) {
    nlohmann::json* v = todo.back();
    todo.pop_back();
    if (v->is_number_integer() || v->is_number_unsigned()) {
      *v = v->get<double>();
    } else if (v->is_structured()) {
      for (auto& child : *v) todo.push_back(&child);
    }
  }
}

const nlohmann::json* field(const nlohmann::json& obj, std::string_view name) {
  if (auto it = obj.find(name); it != obj.end()) return &*it;
  // Falls back to a linear scan, returning the first case-insensitive match in the object's
  // iteration order.
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (equalsIgnoreAsciiCase(it.key(), name)) return &*it;
  return nullptr;
}

nlohmann::json parseAny(std::string_view text) {
  // With exceptions off, malformed text also yields a discarded value, so both callers see one
  // failure shape.
  if (!jsonNestingWithin(text)) return nlohmann::json::value_t::discarded;
  return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace

nlohmann::json parseObject(std::string_view text) {
  nlohmann::json v = parseAny(text);
  if (!v.is_object()) return nlohmann::json::object();
  numbersToDouble(v);
  return v;
}

std::optional<PowChallenge> parseChallenge(std::string_view text) {
  nlohmann::json v = parseAny(text);
  PowChallenge ch;
  // The text "null" gives a default-constructed challenge rather than a failure.
  if (v.is_null()) return ch;
  if (!v.is_object()) return std::nullopt;
  if (const nlohmann::json* c = field(v, "c"); c && !c->is_null()) {
    if (!c->is_string()) return std::nullopt;
    ch.C = c->get<std::string>();
  }
  if (const nlohmann::json* b = field(v, "bits"); b && !b->is_null()) {
    // is_number_integer is also true for unsigned values, so an unsigned value such as
    // 9223372036854775808 must be rejected here before get<std::int64_t> would wrap it.
    if (b->is_number_unsigned() && b->get<std::uint64_t>() > INT64_MAX) return std::nullopt;
    if (b->is_number_integer())
      ch.Bits = b->get<std::int64_t>();
    else
      return std::nullopt;  // a fraction, a string or an integer beyond 64 bits
  }
  return ch;
}

}  // namespace vx
