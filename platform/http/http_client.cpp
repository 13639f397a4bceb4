/*
 * Validates outgoing HTTP requests, picks a proxy from the environment and follows redirects,
 * leaving the wire work to an exchange function called once per hop. sendFollowingRedirects owns
 * the loop: each hop escapes the URL with wireUrl, sends it, then either returns the final status
 * and body or rewrites the request through redirectRequest. The deadline is fixed once before the
 * first hop, so all hops share one time budget. httpSend plugs in httpExchange as the transport.
 */
#include "platform/http/http_client.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/env.h"
#include "platform/http/http_transport.h"
#include "platform/http/url.h"
#include "platform/text.h"

namespace vx {

namespace {

// An empty upper-case variable counts as unset, so the lower-case one is consulted.
std::string firstEnv(const char* upper, const char* lowerName) {
  std::string v = getEnv(upper);
  return v.empty() ? getEnv(lowerName) : v;
}

bool isLoopbackHost(const std::string& host) {
  return host == "localhost" || host.starts_with("127.") || host == "::1";
}

// One NO_PROXY entry: "*", a host or domain (".example.com" and "example.com" both cover
// subdomains), optionally with ":port".
bool noProxyMatches(std::string entry, const UrlParts& u, const std::string& port) {
  if (entry == "*") return true;
  std::string entryPort;
  if (auto colon = entry.rfind(':');
      colon != std::string::npos && entry.find(':') == colon && entry.front() != '[') {
    entryPort = entry.substr(colon + 1);
    entry.resize(colon);
  }
  if (entry.size() > 2 && entry.front() == '[' && entry.back() == ']')
    entry = entry.substr(1, entry.size() - 2);
  if (!entryPort.empty() && entryPort != port) return false;
  if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
  if (entry.empty()) return false;
  if (u.host == entry) return true;
  // The dot check keeps "example.com" matching "api.example.com" but not "badexample.com".
  return u.host.size() > entry.size() && u.host.ends_with(entry) &&
         u.host[u.host.size() - entry.size() - 1] == '.';
}

constexpr int kMaxRedirects = 10;

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void dropHeader(HttpClientRequest& req, std::string_view name) {
  std::erase_if(req.headers, [&](const auto& h) { return equalsIgnoreAsciiCase(h.first, name); });
}

// Turns req into the request that the redirect to next asks for; false when it must not be
// followed.
bool redirectRequest(HttpClientRequest& req, int status, const std::string& next) {
  UrlParts from, to;
  if (!splitUrl(req.url, from) || !splitUrl(next, to)) return false;
  if (to.scheme != "http" && to.scheme != "https") return false;
  // A secure request never continues in the clear: its headers carry the session.
  if (from.scheme == "https" && to.scheme == "http") return false;
  if (!sameOrigin(req.url, next)) dropHeader(req, "authorization");
  // A 303 turns every method but GET and HEAD into a bodiless GET; 301 and 302 do so only for
  // POST.
  if ((status == 303 && req.method != "GET" && req.method != "HEAD") ||
      ((status == 301 || status == 302) && req.method == "POST")) {
    req.method = "GET";
    req.body.reset();
    dropHeader(req, "content-type");
  }
  req.url = next;
  return true;
}

}  // namespace

bool validHttpMethod(const std::string& method) {
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  return !method.empty() && std::all_of(method.begin(), method.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || kExtra.find(c) != std::string_view::npos;
  });
}

bool validHttpHeaders(const std::vector<std::pair<std::string, std::string>>& headers) {
  return std::all_of(headers.begin(), headers.end(), [](const auto& h) {
    return validHttpMethod(h.first) && std::none_of(h.second.begin(), h.second.end(), [](char c) {
             auto u = static_cast<unsigned char>(c);
             // Rejects control bytes other than tab, and DEL, so no value can break the header
             // line.
             return (u < 0x20 && u != '\t') || u == 0x7f;
           });
  });
}

std::optional<std::string> wireUrl(const std::string& url) {
  for (char c : url) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return std::nullopt;
  }
  return escapeUnsafeUrlBytes(url);
}

std::string proxyFromEnv(const std::string& url) {
  UrlParts u;
  if (!splitUrl(url, u) || isLoopbackHost(u.host)) return "";
  std::string proxy;
  if (u.scheme == "https")
    proxy = firstEnv("HTTPS_PROXY", "https_proxy");
  else if (u.scheme == "http")
    proxy = firstEnv("HTTP_PROXY", "http_proxy");
  if (proxy.empty()) return "";
  std::string port = effectivePort(u);
  std::string noProxy = lowerAscii(firstEnv("NO_PROXY", "no_proxy"));
  std::size_t pos = 0;
  // Using <= lets the text after the last comma, or after a trailing comma, still be read as an
  // entry.
  while (pos <= noProxy.size()) {
    auto comma = std::min(noProxy.find(',', pos), noProxy.size());
    std::string entry = noProxy.substr(pos, comma - pos);
    entry.erase(0, entry.find_first_not_of(" \t"));
    // On an all-blank entry the first erase empties it; npos + 1 then wraps to 0, so this erase
    // does nothing.
    entry.erase(entry.find_last_not_of(" \t") + 1);
    if (!entry.empty() && noProxyMatches(entry, u, port)) return "";
    pos = comma + 1;
  }
  if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
  return proxy;
}

HttpClientResponse sendFollowingRedirects(HttpClientRequest req, std::chrono::milliseconds timeout,
                                          std::size_t maxBody, const HttpExchangeFn& exchange) {
  HttpClientResponse res;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Invalid input returns the default response, with status -1 and an empty body.
  if (!validHttpMethod(req.method) || !validHttpHeaders(req.headers)) return res;
  for (int hops = 0;; ++hops) {
    std::optional<std::string> url = wireUrl(req.url);
    if (!url) return res;
    req.url = std::move(*url);
    HttpHop hop = exchange(req, deadline, maxBody);
    if (!isRedirect(hop.status) || hop.location.empty()) {
      res.status = hop.status;
      // The body is kept only when a response head arrived.
      if (hop.status >= 0) res.body = std::move(hop.body);
      return res;
    }
    std::optional<std::string> next = resolveUrl(req.url, hop.location);
    // With hops starting at 0, ten redirects are followed; a redirect answering the eleventh
    // exchange ends the call with status -1.
    if (hops == kMaxRedirects || !next || !redirectRequest(req, hop.status, *next)) return res;
  }
}

HttpClientResponse httpSend(const HttpClientRequest& req, std::chrono::milliseconds timeout,
                            std::size_t maxBody) {
  return sendFollowingRedirects(req, timeout, maxBody, &httpExchange);
}

}  // namespace vx
