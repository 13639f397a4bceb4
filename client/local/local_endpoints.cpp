/*
 * HTTP handlers the page uses to read and change the client record held in ctx.state under
 * ctx.stateMu, plus heartbeat, opening a link and quitting. Readers build a JSON view of the
 * record while holding the lock and write the reply only after releasing it. Writers change the
 * record, save it with saveStateLocked while still locked, then reply. Every reply is status 200.
 */
#include "client/local/local_endpoints.h"

#include <chrono>
#include <thread>

#include "client/app/startup.h"
#include "client/base/common.h"
#include "client/context/state.h"
#include "client/server/json_body.h"
#include "client/server/json_out.h"
#include "platform/desktop/browser.h"
#include "platform/detached_thread.h"
#include "platform/elevation.h"

namespace vx {

namespace {

using nlohmann::json;

// Byte limits passed to decodeBody for the set and open-url request bodies.
constexpr std::size_t kSetLimit = 65536;
constexpr std::size_t kOpenUrlLimit = 4096;

// Failure is reported only through "ok", never through the status code.
void replyOk(HttpResponse& res, bool ok) { jsonOut(res, 200, json{{"ok", ok}}); }

json customJson(const std::vector<Custom>& list) {
  json out = json::array();
  for (const Custom& c : list) out.push_back({{"name", c.Name}, {"p", c.P}, {"s", c.S}});
  return out;
}

std::string stringField(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A "custom" array as the page sends it; entries of the wrong shape become empty entries.
std::vector<Custom> decodeCustom(const json& arr) {
  std::vector<Custom> out;
  for (const json& e : arr) {
    // At most kMaxCustom entries are kept and the rest are dropped without notice; a malformed
    // entry still takes its slot as an empty Custom, so later entries keep their positions.
    if (out.size() == kMaxCustom) break;
    Custom c;
    if (e.is_object()) c = {stringField(e, "name"), stringField(e, "p"), stringField(e, "s")};
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<std::string> decodeStrings(const json& arr) {
  std::vector<std::string> out;
  // Non-strings become "" rather than being dropped, so the result has the input's length; there
  // is no count cap here, only the kSetLimit on the body.
  for (const json& e : arr) out.push_back(e.is_string() ? e.get<std::string>() : std::string());
  return out;
}

// The page's view of the record.
json stateView(const State& st) {
  // Only whether a token exists is exposed, never the token itself.
  json out = {{"logged_in", !st.Token.empty()}, {"email", st.Email},
              {"intro_seen", st.IntroSeen},     {"welcome", st.Welcome},
              {"connected", st.Connected},      {"version", kVersion}};
  // An unset optional becomes JSON null, which the page can tell apart from an empty array.
  out["custom"] = st.Custom ? customJson(*st.Custom) : json(nullptr);
  out["selected"] = st.Selected ? json(*st.Selected) : json(nullptr);
  return out;
}

// The state reply, written after the lock is released.
void stateReply(json out, HttpResponse& res) {
  // A process's elevation never changes while it runs, so it is looked up once.
  static const bool admin = isAdmin();
  out["admin"] = admin;
  jsonOut(res, 200, out);
}

}  // namespace

// Counts from its arrival: it takes no lock, so a connect holding stateMu cannot delay it.
void handleHeartbeat(ClientContext& ctx, const HttpRequest&, HttpResponse& res) {
  ctx.lastHeartbeat = std::chrono::steady_clock::now();
  ctx.heartbeatSeen = true;
  replyOk(res, true);
}

void handleState(ClientContext& ctx, const HttpRequest&, HttpResponse& res) {
  json out;
  {
    MutexLock lock(ctx.stateMu);
    out = stateView(ctx.state);
  }
  stateReply(std::move(out), res);
}

bool tryHandleState(ClientContext& ctx, const HttpRequest&, HttpResponse& res) {
  // When the lock is busy this returns false without touching res, leaving the reply to the
  // caller.
  if (!ctx.stateMu.tryLock()) return false;
  json out;
  {
    // adopt_lock makes the guard take over the lock tryLock already acquired, so it is released
    // once at scope end.
    MutexLock lock(ctx.stateMu, std::adopt_lock);
    out = stateView(ctx.state);
  }
  stateReply(std::move(out), res);
  return true;
}

void handleSet(ClientContext& ctx, const HttpRequest& req, HttpResponse& res) {
  json body = decodeBody(req, kSetLimit);
  // An undecodable body leaves no field to apply, yet the record is still saved and the reply is
  // ok.
  if (!body.is_object()) body = json::object();
  auto field = [&](const char* key) -> const json* {
    auto it = body.find(key);
    // A null value counts as absent, so null never clears a field; a value of the wrong type is
    // ignored the same way below.
    return it == body.end() || it->is_null() ? nullptr : &*it;
  };
  {
    MutexLock lock(ctx.stateMu);
    State& st = ctx.state;
    if (const json* v = field("intro_seen"); v && v->is_boolean()) st.IntroSeen = v->get<bool>();
    if (const json* v = field("welcome"); v && v->is_boolean()) st.Welcome = v->get<bool>();
    if (const json* v = field("custom"); v && v->is_array()) st.Custom = decodeCustom(*v);
    if (const json* v = field("selected"); v && v->is_array()) st.Selected = decodeStrings(*v);
    // Saved even when no field changed.
    saveStateLocked(ctx);
  }
  replyOk(res, true);
}

void handleLogout(ClientContext& ctx, const HttpRequest&, HttpResponse& res) {
  {
    MutexLock lock(ctx.stateMu);
    State& st = ctx.state;
    // Only the sign-in fields and the welcome flag are cleared; Connected and the page settings
    // stay.
    st.Token.clear();
    st.Email.clear();
    st.Welcome = false;
    saveStateLocked(ctx);
  }
  replyOk(res, true);
}

void handleOpenUrl(const HttpRequest& req, HttpResponse& res) {
  json body = decodeBody(req, kOpenUrlLimit);
  std::string raw;
  if (body.is_object()) {
    auto it = body.find("url");
    if (it != body.end() && it->is_string()) raw = it->get<std::string>();
  }
  // The reply's "ok" tells whether allowedUrl accepted the text, not whether a browser opened.
  std::optional<std::string> address = allowedUrl(raw);
  if (address) openDefaultBrowser(*address);
  replyOk(res, address.has_value());
}

void handleQuit(ClientContext& ctx, const HttpRequest&, HttpResponse& res) {
  replyOk(res, true);
  // The reply is only written after this handler returns, so the end waits a moment on a
  // thread of its own.
  startDetached([&ctx] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    shutdown(ctx, 0);
  });
}

}  // namespace vx
