#include "client/service/relay.h"

#include <array>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "client/base/json_text.h"
#include "client/base/utf8.h"
#include "client/context/state.h"
#include "client/server/json_out.h"
#include "client/server/server.h"
#include "client/server/server_root.h"
#include "client/service/api_client.h"
#include "client/service/pow.h"
#include "client/service/service_json.h"
#include "platform/http/url.h"
#include "platform/text.h"

namespace vx {

namespace {

using nlohmann::json;

constexpr std::size_t kMaxPageBody = 65'536;
constexpr std::size_t kMaxReceipt = 6'291'456;
// What the state keeps of a session from an answer of up to 4 MiB: a token longer than any the
// service issues, and an address as long as an e-mail address may be. The rest is cut, so that
// the state file stays small.
constexpr std::size_t kMaxToken = 8192;
constexpr std::size_t kMaxAccountName = 254;

// The sign-in and account-recovery requests, which the service accepts only with a solved
// proof of work.
constexpr std::array<std::string_view, 5> kPowPaths = {"/api/auth/login", "/api/auth/register",
                                                       "/api/auth/resend", "/api/auth/forgot",
                                                       "/api/auth/phone/send"};

// How many rounds of percent-decoding the path check undoes: enough for any encoding a
// service or proxy on the way might undo again.
constexpr int kDecodeRounds = 4;

// The path the page sent, still percent-encoded, as it goes to the service.
std::string_view rawPath(const HttpRequest& req) {
  std::string_view target = req.target;
  return target.substr(0, target.find('?'));
}

// Whether one reading of a path holds nothing that some server would read otherwise than as
// plain segments: a backslash (a separator to some), ";" (path parameters to others), an empty
// inner segment (merged away by many) or bytes that are not UTF-8 (overlong forms of '.' and
// '/'). The page sends none of these.
bool plainSegments(std::string_view path) {
  return path.find_first_of("\\;") == std::string_view::npos &&
         path.find("//") == std::string_view::npos && validUtf8(path);
}

// True when every reading of the path (as sent, and percent-decoded once or more) holds plain
// segments only and the last one stays under "/api/" with its dot segments removed. The encoded
// path is what is forwarded; this only decides whether it may be.
bool staysUnderApi(std::string_view raw) {
  std::string path(raw);
  for (int round = 0;; ++round) {
    if (!plainSegments(path)) return false;
    std::string decoded;
    if (!decodePath(path, decoded) || decoded == path) break;  // nothing more to undo
    if (round == kDecodeRounds) return false;  // encoded deeper than anyone would undo
    path = std::move(decoded);
  }
  return removeDotSegments(path).starts_with("/api/");
}

bool isPowPath(const std::string& path) {
  for (auto p : kPowPaths)
    if (path == p) return true;
  return false;
}

std::string currentToken(ClientContext& ctx) {
  MutexLock lock(ctx.stateMu);
  return ctx.state.Token;
}

void reply(HttpResponse& res, json obj, int status) {
  obj["_status"] = status;
  jsonOut(res, 200, obj);
}

void relayReceipt(ClientContext& ctx, const ServiceEndpoint& service, const HttpRequest& req,
                  HttpResponse& res) {
  std::string type = req.header("Content-Type");
  if (type != "image/jpeg" && type != "image/png" && type != "image/webp") {
    reply(res, json{{"error", "bad_image"}}, 400);
    return;
  }
  if (req.bodyTruncated || req.body.size() > kMaxReceipt) {
    reply(res, json{{"error", "too_big"}}, 413);
    return;
  }
  ApiResult r =
      apiCallCT(service, "POST", std::string(rawPath(req)), req.body, currentToken(ctx), type);
  reply(res, parseObject(r.body), r.status);
}

// Fetches a challenge, solves it and puts the answer into the page's body under "captcha".
// nullopt when no usable challenge came.
std::optional<std::string> addProofOfWork(const ServiceEndpoint& service, const std::string& body) {
  ApiResult r = apiCall(service, "GET", "/api/captcha", std::nullopt, "");
  if (r.status != 200) return std::nullopt;
  std::optional<PowChallenge> ch = parseChallenge(r.body);
  if (!ch || ch->C.empty()) return std::nullopt;
  std::int64_t n = solvePoW(ch->C, ch->Bits);
  json obj = parseObject(body);
  obj["captcha"] = json{{"c", ch->C}, {"n", std::to_string(n)}};
  return writeJson(obj);
}

// The account name of a new session: the answer's e-mail, else the request's e-mail or phone.
std::string sessionName(const json& answer, const std::string& sentBody) {
  if (auto it = answer.find("email");
      it != answer.end() && it->is_string() && !it->get<std::string>().empty())
    return it->get<std::string>();
  json sent = parseObject(sentBody);
  if (auto it = sent.find("email");
      it != sent.end() && it->is_string() && !it->get<std::string>().empty())
    return it->get<std::string>();
  if (auto it = sent.find("phone"); it != sent.end() && it->is_string())
    return it->get<std::string>();
  return "";
}

// Keeps the session an answer opens, if any, and hides its token from the page.
void takeSession(ClientContext& ctx, json& answer, const std::string& path,
                 const std::string& sentBody) {
  auto tok = answer.find("token");
  if (tok == answer.end() || !tok->is_string() || tok->get<std::string>().empty()) return;
  std::string token(cutUtf8(tok->get<std::string>(), kMaxToken));
  std::string name(
      cutUtf8(lowerAscii(trimUnicodeSpace(sessionName(answer, sentBody))), kMaxAccountName));
  bool isNew = answer.contains("new") && answer["new"].is_boolean() && answer["new"].get<bool>();
  {
    MutexLock lock(ctx.stateMu);
    State& st = ctx.state;
    st.Token = token;
    st.Email = name;
    if (path == "/api/auth/verify" || (isNew && path == "/api/auth/phone/verify"))
      st.Welcome = true;
    saveStateLocked(ctx);
  }
  answer.erase("token");
  answer["logged_in"] = true;
}

void dropSession(ClientContext& ctx) {
  MutexLock lock(ctx.stateMu);
  ctx.state.Token.clear();
  saveStateLocked(ctx);
}

}  // namespace

void relayAPI(ClientContext& ctx, const ServiceEndpoint& service, const HttpRequest& req,
              HttpResponse& res) {
  if (!staysUnderApi(rawPath(req))) {
    reply(res, json{{"error", "bad_path"}}, 400);
    return;
  }
  if (req.method == "POST" && isReceiptPath(req.path)) {
    relayReceipt(ctx, service, req, res);
    return;
  }
  std::string fullPath(rawPath(req));
  if (!req.query.empty()) fullPath += "?" + req.query;
  std::string body = req.body.substr(0, kMaxPageBody);
  if (req.method == "POST" && isPowPath(req.path)) {
    std::optional<std::string> withPow = addProofOfWork(service, body);
    if (!withPow) {
      reply(res, json::object(), -1);
      return;
    }
    body = std::move(*withPow);
  }
  std::string token = currentToken(ctx);
  ApiResult r = apiCall(service, req.method, fullPath, body, token);
  json answer = parseObject(r.body);
  takeSession(ctx, answer, req.path, body);
  if (r.status == 401 && !token.empty() && req.path.starts_with("/api/me")) dropSession(ctx);
  reply(res, std::move(answer), r.status);
}

void handleAPI(ClientContext& ctx, const HttpRequest& req, HttpResponse& res) {
  relayAPI(ctx, defaultService(), req, res);
}

}  // namespace vx
