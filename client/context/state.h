#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The client's persisted record, "state.json" in the data folder, and its file format.
namespace vx {

// A DNS entry that the user added.
struct Custom {
  std::string Name;
  std::string P;  // primary IPv4 resolver
  std::string S;  // secondary, may be empty
  bool operator==(const Custom&) const = default;
};

// The most DNS entries of the user's the record keeps: further ones are dropped, whether they
// come from the page or from the file.
inline constexpr std::size_t kMaxCustom = 30;

// The largest state.json that is read: a longer file is a bad file, and leaves every default.
inline constexpr std::size_t kMaxStateBytes = 1024 * 1024;

struct State {
  std::string Token;   // session token; never written as is
  std::string TokEnc;  // Base64 of the protected token, recomputed on every save
  std::string Email;
  bool IntroSeen = false;
  bool Welcome = false;
  std::optional<std::vector<vx::Custom>> Custom;  // nullopt is written as null, empty as []
  std::optional<std::vector<std::string>> Selected;
  bool Connected = false;
  std::string Prev;  // raw JSON of the adapters' settings before the change; "" when none
};

// The exact text saveStateLocked writes for a record (TokEnc already computed). Exposed for
// tests and for the JSON writer's callers.
std::string encodeState(const State& st);

// Decodes a state.json text into st, field by field; unknown keys are ignored, a field of the
// wrong type keeps its value in st, and text that is not JSON changes nothing. Custom entries
// beyond kMaxCustom are dropped.
void decodeState(const std::string& text, State& st);

}  // namespace vx
