/*
 * Vets requests before they go out and chooses the proxy for a URL. validHttpMethod accepts only
 * HTTP token characters, and validHttpHeaders uses the same rule for header names while rejecting
 * control bytes in values. wireUrl escapes the bytes a URL may not carry raw. proxyFromEnv splits
 * the URL, skips loopback hosts, reads the proxy variable for the scheme and then walks the
 * comma-separated NO_PROXY list, where noProxyMatches checks each entry against the host and the
 * effective port.
 */
#include "platform/http_client.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/env.h"

namespace vx {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// An empty upper-case value falls back to the lower-case name, so HTTPS_PROXY set to "" does not
// hide https_proxy.
std::string firstEnv(const char* upper, const char* lowerName) {
  std::string v = getEnv(upper);
  return v.empty() ? getEnv(lowerName) : v;
}

struct UrlParts {
  std::string scheme;
  std::string host;  // lower case, without brackets
  std::string port;  // "" when the URL names none
};

bool splitUrl(const std::string& url, UrlParts& out) {
  auto sep = url.find("://");
  if (sep == std::string::npos || sep == 0) return false;
  out.scheme = lower(std::string_view(url).substr(0, sep));
  std::string_view rest = std::string_view(url).substr(sep + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  if (!rest.empty() && rest.front() == '[') {
    auto close = rest.find(']');
    if (close == std::string_view::npos) return false;
    out.host = lower(rest.substr(1, close - 1));
    rest = rest.substr(close + 1);
    if (!rest.empty() && rest.front() == ':') out.port = std::string(rest.substr(1));
  } else {
    auto colon = rest.find(':');
    out.host = lower(rest.substr(0, colon));
    if (colon != std::string_view::npos) out.port = std::string(rest.substr(colon + 1));
  }
  return !out.host.empty();
}

bool isLoopbackHost(const std::string& host) {
  // This compares against the lower-cased host from splitUrl, and the '127.' prefix covers the
  // whole 127/8 block.
  return host == "localhost" || host.starts_with("127.") || host == "::1";
}

// One NO_PROXY entry: "*", a host or domain (".example.com" and "example.com" both cover
// subdomains), optionally with ":port".
bool noProxyMatches(std::string entry, const UrlParts& u, const std::string& port) {
  if (entry == "*") return true;
  std::string entryPort;
  // Only an unbracketed entry with exactly one colon loses its ':port', so a bare IPv6 address
  // such as '::1' is left whole.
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
  // A suffix match must end on a label boundary, so 'example.com' covers 'api.example.com' but not
  // 'badexample.com'.
  return u.host.size() > entry.size() && u.host.ends_with(entry) &&
         u.host[u.host.size() - entry.size() - 1] == '.';
}

}  // namespace

bool validHttpMethod(const std::string& method) {
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  // A valid token is made of letters, digits and the listed punctuation, and an empty name fails.
  return !method.empty() && std::all_of(method.begin(), method.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || kExtra.find(c) != std::string_view::npos;
  });
}

bool validHttpHeaders(const std::vector<std::pair<std::string, std::string>>& headers) {
  return std::all_of(headers.begin(), headers.end(), [](const auto& h) {
    // Header names follow the same token rule. Values may hold a tab but no other control byte or
    // DEL, which keeps CR and LF from splitting a header.
    return validHttpMethod(h.first) && std::none_of(h.second.begin(), h.second.end(), [](char c) {
             auto u = static_cast<unsigned char>(c);
             return (u < 0x20 && u != '\t') || u == 0x7f;
           });
  });
}

std::optional<std::string> wireUrl(const std::string& url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kUnsafe = " \"<>\\^`{|}";
  std::string out;
  for (char c : url) {
    auto u = static_cast<unsigned char>(c);
    // Any control byte or DEL refuses the whole URL, and nothing is escaped in its place.
    if (u < 0x20 || u == 0x7f) return std::nullopt;
    if (u >= 0x80 || kUnsafe.find(c) != std::string_view::npos) {
      out += '%';
      // The high nibble comes first, then the low one, in upper case: a space (0x20) becomes '%20'
      // and byte 0xC3 becomes '%C3'.
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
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
  std::string port = u.port.empty() ? (u.scheme == "https" ? "443" : "80") : u.port;
  std::string noProxy = lower(firstEnv("NO_PROXY", "no_proxy"));
  std::size_t pos = 0;
  // Using <= lets the text after the final comma, or the whole string when there is no comma, be
  // read as an entry; an empty NO_PROXY yields one empty entry, which is skipped.
  while (pos <= noProxy.size()) {
    auto comma = std::min(noProxy.find(',', pos), noProxy.size());
    std::string entry = noProxy.substr(pos, comma - pos);
    entry.erase(0, entry.find_first_not_of(" \t"));
    // An all-blank entry is already emptied by the first erase; on an empty string npos + 1 wraps
    // to 0, so this erase removes nothing.
    entry.erase(entry.find_last_not_of(" \t") + 1);
    if (!entry.empty() && noProxyMatches(entry, u, port)) return "";
    pos = comma + 1;
  }
  if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
  return proxy;
}

}  // namespace vx
