#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "client/context/state.h"
#include "fuzz/fuzz_check.h"

namespace vx::fuzzing {

// The same JSON value: the writer gives a negative zero as "-0", which reads back as the
// integer 0, the same number.
inline bool sameJson(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return a == b;
  return nlohmann::json::parse(a, nullptr, false) == nlohmann::json::parse(b, nullptr, false);
}

// What state.json keeps of a record (the token itself is never written).
inline bool sameSaved(const State& a, const State& b) {
  return a.TokEnc == b.TokEnc && a.Email == b.Email && a.IntroSeen == b.IntroSeen &&
         a.Welcome == b.Welcome && a.Custom == b.Custom && a.Selected == b.Selected &&
         a.Connected == b.Connected && sameJson(a.Prev, b.Prev);
}

// A record written to state.json reads back as the same record, and writing that gives the same
// text: a save followed by a start never changes what the user had.
inline void checkRoundTrip(const State& st) {
  std::string text = encodeState(st);
  VX_FUZZ_CHECK(!text.empty());
  State back;
  decodeState(text, back);
  VX_FUZZ_CHECK(sameSaved(st, back));
  VX_FUZZ_CHECK(encodeState(back) == text);
}

}  // namespace vx::fuzzing
