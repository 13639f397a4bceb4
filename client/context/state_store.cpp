#include <functional>
#include <nlohmann/json.hpp>
#include <utility>

#include "client/base/base64.h"
#include "client/base/data_dir.h"
#include "client/base/json_text.h"
#include "client/context/context.h"
#include "platform/fs/data_protection.h"
#include "platform/fs/fs.h"

namespace vx {

ResolverWork::ResolverWork(ClientContext& ctx) : ctx_(ctx) { ++ctx_.resolverWork_; }
ResolverWork::~ResolverWork() { --ctx_.resolverWork_; }
bool resolverWorkRunning(const ClientContext& ctx) { return ctx.resolverWork_.load() > 0; }

EmbeddedWindowOpen::EmbeddedWindowOpen(ClientContext& ctx) : ctx_(ctx) { ++ctx_.embeddedWindows_; }
EmbeddedWindowOpen::~EmbeddedWindowOpen() { --ctx_.embeddedWindows_; }
bool embeddedWindowOpen(const ClientContext& ctx) { return ctx.embeddedWindows_.load() > 0; }

namespace {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;

constexpr char kStateFile[] = "state.json";
constexpr char kStateTmp[] = "state.json.tmp";
// The deepest nesting a state file needs is the adapter snapshot in "prev" (an array of
// objects); this leaves ample room.
constexpr int kMaxStateDepth = 64;

// Each take* leaves the target alone when the value has the wrong type, field by field.
void takeString(const Json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it != obj.end() && it->is_string()) out = it->get<std::string>();
}

void takeBool(const Json& obj, const char* key, bool& out) {
  auto it = obj.find(key);
  if (it != obj.end() && it->is_boolean()) out = it->get<bool>();
}

// A list decodes element by element; an element of the wrong type becomes an empty value.
void takeCustom(const Json& obj, std::optional<std::vector<Custom>>& out) {
  auto it = obj.find("custom");
  if (it == obj.end()) return;
  if (it->is_null()) {
    out.reset();
    return;
  }
  if (!it->is_array()) return;
  std::vector<Custom> list;
  for (const Json& e : *it) {
    if (list.size() == kMaxCustom) break;
    Custom c;
    if (e.is_object()) {
      takeString(e, "name", c.Name);
      takeString(e, "p", c.P);
      takeString(e, "s", c.S);
    }
    list.push_back(std::move(c));
  }
  out = std::move(list);
}

void takeSelected(const Json& obj, std::optional<std::vector<std::string>>& out) {
  auto it = obj.find("selected");
  if (it == obj.end()) return;
  if (it->is_null()) {
    out.reset();
    return;
  }
  if (!it->is_array()) return;
  std::vector<std::string> list;
  for (const Json& e : *it) list.push_back(e.is_string() ? e.get<std::string>() : std::string());
  out = std::move(list);
}

void takeRaw(const Json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return;
  if (auto text = writeJson(*it)) out = *text;
}

}  // namespace

void decodeState(const std::string& text, State& st) {
  // A file nested deeper than any state is unreadable, like any other bad file: parsing and
  // re-writing it would exhaust the stack at every start.
  if (!jsonNestingWithin(text, kMaxStateDepth)) return;
  Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return;
  takeString(doc, "tok_enc", st.TokEnc);
  takeString(doc, "email", st.Email);
  takeBool(doc, "intro_seen", st.IntroSeen);
  takeBool(doc, "welcome_pending", st.Welcome);
  takeCustom(doc, st.Custom);
  takeSelected(doc, st.Selected);
  takeBool(doc, "connected", st.Connected);
  takeRaw(doc, "prev", st.Prev);
}

std::string encodeState(const State& st) {
  Ordered o = Ordered::object();
  if (!st.TokEnc.empty()) o["tok_enc"] = st.TokEnc;
  if (!st.Email.empty()) o["email"] = st.Email;
  o["intro_seen"] = st.IntroSeen;
  o["welcome_pending"] = st.Welcome;
  if (st.Custom) {
    Ordered list = Ordered::array();
    for (const Custom& c : *st.Custom)
      list.push_back(Ordered{{"name", c.Name}, {"p", c.P}, {"s", c.S}});
    o["custom"] = std::move(list);
  } else {
    o["custom"] = nullptr;
  }
  o["selected"] = st.Selected ? Ordered(*st.Selected) : Ordered(nullptr);
  o["connected"] = st.Connected;
  if (!st.Prev.empty()) {
    // Kept as the JSON text it is; only its layout follows the rest of the file.
    Ordered prev = Ordered::parse(st.Prev, nullptr, /*allow_exceptions=*/false);
    if (prev.is_discarded()) return "";
    o["prev"] = std::move(prev);
  }
  return writeJson(o, 1).value_or("");
}

void loadState(ClientContext& ctx) {
  std::string text;
  // One byte more than a good file may hold tells a longer one without reading it all: a huge
  // file planted here would otherwise be read and parsed at every start.
  if (!readFile(dataFile(kStateFile), text, kMaxStateBytes + 1) || text.size() > kMaxStateBytes)
    return;
  MutexLock lock(ctx.stateMu);
  State& st = ctx.state;
  decodeState(text, st);
  if (st.TokEnc.empty()) return;
  std::optional<std::string> blob = base64Decode(st.TokEnc);
  if (!blob) return;
  Result<std::string> token = unprotect(*blob);
  if (token.ok()) st.Token = token.value;
}

// Tells the connected listener of a change of Connected since it was last told.
void reportConnectedLocked(ClientContext& ctx) VX_REQUIRES(ctx.stateMu);

void watchConnected(ClientContext& ctx, std::function<void(bool)> listener) {
  MutexLock lock(ctx.stateMu);
  ctx.connectedListener_ = std::move(listener);
  ctx.connectedReported_ = !ctx.state.Connected;  // so that the value now is told at once
  reportConnectedLocked(ctx);
}

void saveStateLocked(ClientContext& ctx) {
  State& st = ctx.state;
  // Every change of Connected is saved, and saved before the change it records is made.
  reportConnectedLocked(ctx);
  st.TokEnc.clear();
  if (!st.Token.empty()) {
    Result<std::string> blob = protect(st.Token);
    if (blob.ok()) st.TokEnc = base64Encode(blob.value);
  }
  std::string text = encodeState(st);
  if (text.empty()) return;
  std::string tmp = dataFile(kStateTmp), file = dataFile(kStateFile);
  if (tmp.empty() || !writeNewFile(tmp, text)) return;
  replaceFile(tmp, file);
}

void reportConnectedLocked(ClientContext& ctx) {
  if (!ctx.connectedListener_ || ctx.state.Connected == ctx.connectedReported_) return;
  ctx.connectedReported_ = ctx.state.Connected;
  ctx.connectedListener_(ctx.connectedReported_);
}

}  // namespace vx
