#include "client/server/guard.h"

#include "client/server/server_root.h"

namespace vx {

namespace {

constexpr char kPolicy[] =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; font-src 'self'; connect-src 'self'; frame-ancestors 'none'; "
    "base-uri 'none'; form-action 'none'";

// The page itself, its fonts, its pictures and its heartbeat worker load without the header: the
// browser asks for them on its own, before the page's script holds the secret (the worker is
// handed it in a message).
bool openPath(std::string_view path) {
  return path == "/" || path.starts_with("/fonts/") || path == "/icon.png" || path == "/rex.png" ||
         path == "/heartbeat.js";
}

}  // namespace

HeadVerdict guardHead(const ClientContext& ctx, const HttpRequest& head, HttpResponse& res) {
  std::string port = std::to_string(ctx.localPort);
  std::string host = head.header("Host");
  if (host != "127.0.0.1:" + port && host != "localhost:" + port) {
    refuse(res);
    return {};
  }
  res.set("X-Content-Type-Options", "nosniff");
  res.set("Referrer-Policy", "no-referrer");
  res.set("Content-Security-Policy", kPolicy);
  res.set("X-Frame-Options", "DENY");
  bool trusted = secretEquals(head.header("X-VX"), ctx.pageSecret);
  if (!trusted && !openPath(head.path)) {
    refuse(res);
    return {};
  }
  return {true, trusted, bodyLimitFor(head)};
}

bool secretEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

void refuse(HttpResponse& res) {
  res.status = 403;
  res.set("Content-Type", "text/plain; charset=utf-8");
  res.set("X-Content-Type-Options", "nosniff");
  res.body = "forbidden\n";
}

Handler guard(const ClientContext& ctx, Handler inner) {
  return [&ctx, inner = std::move(inner)](const HttpRequest& req, HttpResponse& res) {
    if (guardHead(ctx, req, res).admit) inner(req, res);
  };
}

}  // namespace vx
