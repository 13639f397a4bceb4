/*
 * Parses, compares, resolves and escapes URLs. resolveUrl strips fragments, splits the base with
 * parseAbsolute and merges the reference with RFC 3986's rules, using splitPathQuery and
 * removeDotSegments. sameOrigin uses the looser splitUrl and compares scheme, host and
 * effectivePort. Nothing is shared between calls; each function works on its arguments alone.
 */
#include "platform/http/url.h"

#include <cctype>

#include "platform/text.h"

namespace vx {

namespace {

// An absolute URL in its RFC 3986 components; query keeps its "?", so that an empty query
// stays apart from none.
struct Components {
  // Lowercased by parseAbsolute and copied into the resolved URL in that form.
  std::string scheme;
  // Everything between "//" and the first '/' or '?', including any userinfo and port, kept as
  // written; parseAbsolute never leaves it empty.
  std::string authority;
  std::string path;
  std::string query;
};

// The length of the reference's scheme, without the ':', or 0 when it names none.
std::size_t schemeLength(std::string_view ref) {
  if (ref.empty() || !std::isalpha(static_cast<unsigned char>(ref.front()))) return 0;
  for (std::size_t i = 1; i < ref.size(); ++i) {
    char c = ref[i];
    if (c == ':') return i;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

// Path and query of the part after the authority (or of a relative reference).
void splitPathQuery(std::string_view rest, Components& out) {
  auto q = rest.find('?');
  out.path = std::string(rest.substr(0, q));
  // An "a?" input gives the query "?" rather than "", so a resolved URL keeps a bare '?'.
  out.query = q == std::string_view::npos ? "" : std::string(rest.substr(q));
}

std::optional<Components> parseAbsolute(std::string_view url) {
  std::size_t len = schemeLength(url);
  // The "://" is required, so "mailto:x" and "http:/x" are rejected. A string too short for it
  // compares unequal.
  if (len == 0 || url.substr(len, 3) != "://") return std::nullopt;
  Components c;
  c.scheme = lowerAscii(url.substr(0, len));
  std::string_view rest = url.substr(len + 3);
  auto end = rest.find_first_of("/?");
  c.authority = std::string(rest.substr(0, end));
  if (c.authority.empty()) return std::nullopt;
  splitPathQuery(end == std::string_view::npos ? "" : rest.substr(end), c);
  return c;
}

// Drops the last segment of out, with the '/' before it.
void popSegment(std::string& out) {
  auto slash = out.rfind('/');
  // With no '/' left the whole of out goes: "/a/b" becomes "/a", and "/a" becomes "".
  out.resize(slash == std::string::npos ? 0 : slash);
}

}  // namespace

bool percentDecode(std::string_view in, std::string& out, bool plusIsSpace) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (plusIsSpace && in[i] == '+') {
      out += ' ';
    } else if (in[i] == '%') {
      // A '%' needs two characters after it. "%4" at the end or a non-hex digit fails the whole
      // decode and leaves out partly filled. With plusIsSpace, "a+b%2F" decodes to "a b/".
      if (i + 2 >= in.size()) return false;
      int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += in[i];
    }
  }
  return true;
}

std::string escapeUnsafeUrlBytes(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kUnsafe = " \"<>\\^`{|}";
  std::string out;
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    // '%' and reserved delimiters pass through unchanged, so existing escapes survive. Only
    // non-ASCII bytes and the listed characters are encoded, so "a b" becomes "a%20b".
    if (u >= 0x80 || kUnsafe.find(c) != std::string_view::npos) {
      out += '%';
      // The high nibble comes first: for 0xC3, 0xC3 >> 4 is 12, giving 'C', and 0xC3 & 15 is 3,
      // giving '3', so the result is "%C3".
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

bool splitUrl(const std::string& url, UrlParts& out) {
  auto sep = url.find("://");
  if (sep == std::string::npos || sep == 0) return false;
  out.scheme = lowerAscii(std::string_view(url).substr(0, sep));
  std::string_view rest = std::string_view(url).substr(sep + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  out.port.clear();
  if (!rest.empty() && rest.front() == '[') {
    auto close = rest.find(']');
    if (close == std::string_view::npos) return false;
    out.host = lowerAscii(rest.substr(1, close - 1));
    rest = rest.substr(close + 1);
    // Anything after ']' other than a ':' is ignored.
    if (!rest.empty() && rest.front() == ':') out.port = std::string(rest.substr(1));
  } else {
    auto colon = rest.find(':');
    out.host = lowerAscii(rest.substr(0, colon));
    // The port is kept as text, never checked to be numeric. For "h:" it is empty, which
    // effectivePort then treats as the default.
    if (colon != std::string_view::npos) out.port = std::string(rest.substr(colon + 1));
  }
  return !out.host.empty();
}

std::string effectivePort(const UrlParts& u) {
  if (!u.port.empty()) return u.port;
  if (u.scheme == "https") return "443";
  // An unknown scheme without a port gives "", so two such URLs match on port.
  return u.scheme == "http" ? "80" : "";
}

bool sameOrigin(const std::string& a, const std::string& b) {
  UrlParts x, y;
  return splitUrl(a, x) && splitUrl(b, y) && x.scheme == y.scheme && x.host == y.host &&
         effectivePort(x) == effectivePort(y);
}

std::string removeDotSegments(std::string_view path) {
  std::string out;
  std::size_t i = 0;
  while (i < path.size()) {
    std::string_view in = path.substr(i);
    // Leading "../" and "./" are dropped outright, so "../x" becomes "x".
    if (in.starts_with("../")) {
      i += 3;
    } else if (in.starts_with("./")) {
      i += 2;
    } else if (in.starts_with("/./")) {
      i += 2;  // leaves the '/'
    } else if (in == "/.") {
      // A trailing "/." keeps the slash: "/a/." becomes "/a/".
      out += '/';
      break;
    } else if (in.starts_with("/../")) {
      i += 3;  // leaves the '/'
      popSegment(out);
    } else if (in == "/..") {
      // "/a/b/.." becomes "/a/".
      popSegment(out);
      out += '/';
      break;
    } else if (in == "." || in == "..") {
      break;
    } else {
      // Copies one segment with its leading '/'. Searching from index 1 skips that slash.
      // "/a/b/../c/./d" ends as "/a/c/d".
      auto next = in.find('/', 1);
      if (next == std::string_view::npos) next = in.size();
      out += in.substr(0, next);
      i += next;
    }
  }
  return out;
}

std::optional<std::string> resolveUrl(const std::string& base, const std::string& ref) {
  std::optional<Components> b = parseAbsolute(base.substr(0, base.find('#')));
  if (!b) return std::nullopt;
  // Surrounding spaces and tabs are trimmed, and fragments are cut from both base and reference,
  // so the result never carries one.
  std::string_view r = trimSpaceAndTab(std::string_view(ref).substr(0, ref.find('#')));

  Components t;
  if (schemeLength(r) > 0 || r.starts_with("//")) {
    std::string absolute = schemeLength(r) > 0 ? std::string(r) : b->scheme + ":" + std::string(r);
    std::optional<Components> a = parseAbsolute(absolute);
    if (!a) return std::nullopt;
    t = std::move(*a);
    t.path = removeDotSegments(t.path);
  } else {
    t.scheme = b->scheme;
    t.authority = b->authority;
    splitPathQuery(r, t);
    if (t.path.empty()) {
      t.path = b->path;
      if (!r.starts_with("?")) t.query = b->query;
    } else if (t.path.front() == '/') {
      t.path = removeDotSegments(t.path);
    } else {
      std::string dir = b->path.empty() ? "/" : b->path.substr(0, b->path.rfind('/') + 1);
      // A relative path merges with the base's directory up to its last '/'. Base "/a/b" with
      // "../c" gives "/a/../c", which becomes "/c".
      t.path = removeDotSegments(dir + t.path);
    }
  }
  // The authority is copied verbatim, and the query is never dot-processed.
  return t.scheme + "://" + t.authority + t.path + t.query;
}

}  // namespace vx
