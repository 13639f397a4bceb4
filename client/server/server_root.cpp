/*
 * Turns a request into a response for the local client: routes() classifies the path and sends it
 * to the api handler, the local route, or handleRoot, which serves the page or files from ui.
 * servePage gates "/" on a launch token in the query or the "vx" cookie, sets the cookie, and
 * fills the page secret into index.html. bodyLimitFor sizes a request's body from its head alone,
 * before any routing. endpointTable builds a name lookup shared by a full and a quick handler. The
 * parsing helpers (queryValue, cookieValue) skip malformed pieces and keep scanning rather than
 * failing the whole header or query.
 */
#include "client/server/server_root.h"

#include <algorithm>
#include <array>
#include <memory>

#include "client/server/guard.h"
#include "platform/http/url.h"
#include "platform/text.h"

namespace vx {

namespace {

// Placeholder in index.html; only its first occurrence is replaced with ctx.pageSecret, and a page
// without it is served unchanged.
constexpr std::string_view kMarker = "__GMOSVK__";

// Walks the segments after the leading '/'; the loop runs while start <= size so a trailing empty
// segment is still visited. "/" and "/a/" pass (the empty segment is last), while "/a//b", "/./x"
// and "/a/.." fail.
bool cleanPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view seg = path.substr(start, end - start);
    bool last = end == path.size();
    if (seg == "." || seg == ".." || (seg.empty() && !last)) return false;
    start = end + 1;
  }
  return true;
}

// Form decoding: '+' is a space, %XX a byte. False on a broken escape.
bool formDecode(std::string_view in, std::string& out) { return percentDecode(in, out, true); }

// Printable ASCII, space included, except '"', ';' and '\\'.
bool cookieValueByte(char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != ';' && c != '\\'; }

// An RFC token byte: visible ASCII that is not a separator.
bool tokenByte(char c) {
  static constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={} \t";
  return c > 0x20 && c < 0x7f && kSeparators.find(c) == std::string_view::npos;
}

// Parses one "name=value" pair of a Cookie header; nullopt when it is malformed.
std::optional<std::pair<std::string_view, std::string_view>> cookiePair(std::string_view part) {
  // Surrounding quotes are removed once before the bytes are checked, so `vx="abc"` yields abc,
  // while a lone quote fails the byte check.
  part = trimSpaceAndTab(part);
  std::size_t eq = part.find('=');
  if (eq == std::string_view::npos || eq == 0) return std::nullopt;
  std::string_view name = part.substr(0, eq), value = part.substr(eq + 1);
  for (char c : name)
    if (!tokenByte(c)) return std::nullopt;
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  for (char c : value)
    if (!cookieValueByte(c)) return std::nullopt;
  return std::make_pair(name, value);
}

// Either proof is enough: the cookie on every later visit, or the query token "k" before the first
// heartbeat.
void servePage(const ClientContext& ctx, const UiTree& ui, const HttpRequest& req,
               HttpResponse& res) {
  std::optional<std::string> cookie = cookieValue(req, "vx");
  bool byCookie = cookie && secretEquals(*cookie, ctx.launchCookie);
  // The launch address opens the page only until the page first reports: a browser may keep
  // addresses on disk (history, sessions), where another program could read the token. From
  // then on only the session cookie, which no address holds, opens it.
  bool byToken =
      !ctx.heartbeatSeen.load() && secretEquals(queryValue(req.query, "k"), ctx.launchToken);
  if (!byCookie && !byToken) {
    refuse(res);
    return;
  }
  // Sent on every admitted visit, so a page opened by the token gets the cookie it needs once the
  // token stops working.
  res.add("Set-Cookie", "vx=" + ctx.launchCookie + "; Path=/; HttpOnly; SameSite=Strict");
  // A ui without index.html still answers 200, with an empty body.
  std::string page(ui.find("index.html").value_or(std::string_view()));
  std::size_t at = page.find(kMarker);
  if (at != std::string::npos) page.replace(at, kMarker.size(), ctx.pageSecret);
  res.set("Content-Type", "text/html; charset=utf-8");
  res.set("Cache-Control", "no-store");
  res.status = 200;
  res.body = std::move(page);
}

enum class Branch { NotFound, Api, Local, Root };

// The clean-form check comes first, so a path with dot or empty segments never reaches api or
// local, whatever its prefix.
Branch branchOf(std::string_view path) {
  if (!cleanPath(path)) return Branch::NotFound;
  if (path.starts_with("/api/")) return Branch::Api;
  if (path.starts_with("/local/")) return Branch::Local;
  return Branch::Root;
}

}  // namespace

// The length check rejects "/api/c2c/order/receipt", where prefix and suffix would share their
// slash. "/api/c2c/order/42/receipt" gives id "42", all digits, so true.
bool isReceiptPath(std::string_view path) {
  constexpr std::string_view kPrefix = "/api/c2c/order/", kSuffix = "/receipt";
  if (!path.starts_with(kPrefix) || !path.ends_with(kSuffix)) return false;
  if (path.size() <= kPrefix.size() + kSuffix.size()) return false;
  std::string_view id = path.substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
  return std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Only the prefix is looked at here, before routing; a receipt path that is not POST gets the 64
// KiB endpoint limit.
std::size_t bodyLimitFor(const HttpRequest& head) {
  constexpr std::size_t kEndpointBody = 65'536;
  constexpr std::size_t kReceiptBody = 6'291'457;
  if (head.path.starts_with("/api/"))
    return head.method == "POST" && isReceiptPath(head.path) ? kReceiptBody : kEndpointBody;
  return head.path.starts_with("/local/") ? kEndpointBody : 0;
}

void notFound(HttpResponse& res) {
  res.status = 404;
  res.set("Content-Type", "text/plain; charset=utf-8");
  res.set("X-Content-Type-Options", "nosniff");
  res.body = "404 page not found\n";
}

std::string contentTypeFor(std::string_view path, std::string_view data) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".ttf", "font/ttf"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // The dot must come after the last slash, so "/a.b/file" has no extension; lowerAscii lets
  // ".PNG" match ".png".
  std::size_t dot = path.rfind('.');
  std::size_t slash = path.rfind('/');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string ext = lowerAscii(path.substr(dot));
    for (const auto& [e, type] : kTypes)
      if (e == ext) return std::string(type);
  }
  // Unknown extension: text when the first bytes hold no binary control characters.
  for (unsigned char c : data.substr(0, 512))
    if (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f' && c != 0x1b)
      return "application/octet-stream";
  return "text/plain; charset=utf-8";
}

// Pairs are split on '&'; one holding ';' or a broken escape is skipped. A name without '=' gives
// "", which the caller cannot tell from absence. The first match wins.
std::string queryValue(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    std::size_t eq = pair.find('=');
    std::string name, value;
    if (!formDecode(pair.substr(0, eq), name)) continue;
    if (eq != std::string_view::npos && !formDecode(pair.substr(eq + 1), value)) continue;
    if (name == key) return value;
  }
  return "";
}

// Every Cookie header is scanned in order; a malformed pair is skipped and the scan goes on to the
// next one.
std::optional<std::string> cookieValue(const HttpRequest& req, std::string_view name) {
  for (const auto& [field, line] : req.headers) {
    if (!equalsIgnoreAsciiCase(field, "cookie")) continue;
    std::string_view rest = line;
    while (!rest.empty()) {
      std::size_t semi = rest.find(';');
      auto pair = cookiePair(rest.substr(0, semi));
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      if (pair && pair->first == name) return std::string(pair->second);
    }
  }
  return std::nullopt;
}

void handleRoot(const ClientContext& ctx, const UiTree& ui, const HttpRequest& req,
                HttpResponse& res) {
  if (req.path == "/") {
    servePage(ctx, ui, req, res);
    return;
  }
  if (req.path == "/index.html") {
    // The page by name would be the bare template; send the browser to "/" instead.
    res.status = 301;
    res.set("Location", "/");
    return;
  }
  // The leading '/' is dropped because ui holds names without it.
  std::optional<std::string_view> file = ui.find(req.path.substr(1));
  if (!file) {
    notFound(res);
    return;
  }
  res.status = 200;
  res.set("Content-Type", contentTypeFor(req.path, *file));
  res.staticBody = *file;
}

// The prefix is removed only when present, so a bare name also matches.
Route endpointTable(std::string prefix, std::vector<std::pair<std::string, Route>> endpoints) {
  // Both handlers share one table; nullptr: no endpoint of that name.
  auto table =
      std::make_shared<const std::vector<std::pair<std::string, Route>>>(std::move(endpoints));
  auto find = [table, prefix = std::move(prefix)](std::string_view path) -> const Route* {
    if (path.starts_with(prefix)) path.remove_prefix(prefix.size());
    for (const auto& [name, route] : *table)
      if (name == path) return &route;
    return nullptr;
  };
  Handler full = [find](const HttpRequest& req, HttpResponse& res) {
    const Route* route = find(req.path);
    route ? route->full(req, res) : notFound(res);
  };
  // A miss is answered with 404 right here and reported as handled, so no pool thread is taken for
  // it. A route without a quick handler returns false, and the full handler then looks it up
  // again.
  QuickHandler quick = [find](const HttpRequest& req, HttpResponse& res) {
    const Route* route = find(req.path);
    if (!route) {
      notFound(res);
      return true;
    }
    return route->quick && route->quick(req, res);
  };
  return {std::move(full), std::move(quick)};
}

// ctx and ui are captured by reference and must outlive the returned Route.
Route routes(const ClientContext& ctx, const UiTree& ui, Handler api, Route local) {
  Handler full = [&ctx, &ui, api = std::move(api), local = local.full](const HttpRequest& req,
                                                                       HttpResponse& res) {
    switch (branchOf(req.path)) {
      case Branch::NotFound:
        return notFound(res);
      case Branch::Api:
        return api(req, res);
      case Branch::Local:
        return local(req, res);
      case Branch::Root:
        return handleRoot(ctx, ui, req, res);
    }
  };
  // Only the page's own endpoints may say they answer at once; the rest keeps to its own thread.
  QuickHandler quick = [local = std::move(local.quick)](const HttpRequest& req, HttpResponse& res) {
    // branchOf is checked again so a quick handler never sees an api or root path, nor one that is
    // not in clean form.
    return local && branchOf(req.path) == Branch::Local && local(req, res);
  };
  return {std::move(full), std::move(quick)};
}

}  // namespace vx
