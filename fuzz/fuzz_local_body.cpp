// The page's JSON bodies on the local endpoints, decoded as each endpoint decodes them:
//   - /local/set stores what it accepts, /local/state then answers valid JSON that shows it, and
//     the stored record writes and reads back unchanged;
//   - connect keeps only canonical IPv4 addresses;
//   - openurl hands on only https addresses, or http to this machine, as one clean argument.
// The data folder points where no folder can be made, so the set's save writes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "client/context/context.h"
#include "client/dns/ip_text.h"
#include "client/local/dns_endpoints.h"
#include "client/local/local_endpoints.h"
#include "client/server/json_body.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/state_compare.h"

namespace {

using nlohmann::json;

using ContextHandler = void (*)(vx::ClientContext&, const vx::HttpRequest&, vx::HttpResponse&);

vx::HttpResponse call(vx::ClientContext& ctx, ContextHandler handler, const char* path,
                      const std::string& body) {
  vx::HttpRequest req;
  req.method = "POST";
  req.target = req.path = path;
  req.body = body;
  vx::HttpResponse res;
  handler(ctx, req, res);
  return res;
}

json replyJson(const vx::HttpResponse& res) {
  VX_FUZZ_CHECK(res.status == 200);
  json v = json::parse(res.body, nullptr, false);
  VX_FUZZ_CHECK(v.is_object());
  return v;
}

void checkSetAndState(const std::string& body) {
  vx::ClientContext ctx;
  VX_FUZZ_CHECK(replyJson(call(ctx, vx::handleSet, "/local/set", body)).value("ok", false));
  json shown = replyJson(call(ctx, vx::handleState, "/local/state", ""));
  const vx::State& st = ctx.state;
  VX_FUZZ_CHECK(shown["custom"].is_null() == !st.Custom);
  if (st.Custom) {
    VX_FUZZ_CHECK(st.Custom->size() <= 30);
    VX_FUZZ_CHECK(shown["custom"].size() == st.Custom->size());
  }
  VX_FUZZ_CHECK(shown["selected"].is_null() == !st.Selected);
  if (st.Selected) VX_FUZZ_CHECK(shown["selected"] == json(*st.Selected));
  vx::fuzzing::checkRoundTrip(st);
}

void checkServers(const vx::HttpRequest& req) {
  json body = vx::decodeBody(req, 8192);
  if (!body.is_object() || !body.contains("servers")) return;
  for (const std::string& ip : vx::usableServers(body["servers"])) {
    VX_FUZZ_CHECK(vx::isIPv4Literal(ip));
    VX_FUZZ_CHECK(vx::canonicalIPv4(ip) == ip);
  }
}

void checkOpenUrl(const vx::HttpRequest& req) {
  json body = vx::decodeBody(req, 4096);
  if (!body.is_object() || !body["url"].is_string()) return;
  std::optional<std::string> url = vx::allowedUrl(body["url"].get<std::string>());
  if (!url) return;
  VX_FUZZ_CHECK(url->starts_with("https:") || url->starts_with("http://"));
  if (url->starts_with("http:")) {
    // The host as a browser finds it: after the last '@' of the authority, before its port.
    std::string_view authority = std::string_view(*url).substr(7);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    std::string_view host = authority.substr(authority.rfind('@') + 1);
    host = host.substr(0, host.rfind(':'));
    VX_FUZZ_CHECK(host == "127.0.0.1" || host == "localhost");
  }
  for (unsigned char c : *url) VX_FUZZ_CHECK(c > 0x20 && c < 0x7f && c != '"' && c != '\\');
  VX_FUZZ_CHECK(vx::allowedUrl(*url) == url);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("AppData", "/dev/null/no-folder", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  checkSetAndState(body);
  vx::HttpRequest req;
  req.body = body;
  checkServers(req);
  checkOpenUrl(req);
  return 0;
}
