#pragma once

#include <optional>
#include <string>
#include <string_view>

// Pieces of absolute http(s) URLs and the resolution of references against them (RFC 3986),
// as far as the outgoing HTTP client and the service relay need them.
namespace vx {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case, without brackets
  std::string port;    // "" when the URL names none
};

// Splits an absolute URL ("scheme://[userinfo@]host[:port]..."); false when it has no
// "://" separator, no scheme or no host.
bool splitUrl(const std::string& url, UrlParts& out);

// s with the bytes that a browser would escape anyway (space, quote, angle brackets, backslash,
// caret, backtick, braces, bar, and every byte from 0x80 up) written as %XX, so that an address
// travels as one unambiguous piece. Everything else, '%' included, stays as it is.
std::string escapeUnsafeUrlBytes(std::string_view s);

// Percent-decodes in into out; with plusIsSpace (form encoding) '+' also stands for a space.
// False on a malformed escape.
bool percentDecode(std::string_view in, std::string& out, bool plusIsSpace = false);

// The port the URL names, or the scheme's default (80 for http, 443 for https).
std::string effectivePort(const UrlParts& u);

// True when both URLs parse and name the same scheme, host and (effective) port.
bool sameOrigin(const std::string& a, const std::string& b);

// The path with its "." and ".." segments removed (RFC 3986, 5.2.4); ".." never climbs above
// the root.
std::string removeDotSegments(std::string_view path);

// The absolute URL that the reference ref (a Location value: absolute, "//host...", "/path",
// "?query" or a relative path) names when read against the absolute URL base. Any fragment is
// dropped. nullopt when base is not an absolute URL or ref names a scheme but no host.
std::optional<std::string> resolveUrl(const std::string& base, const std::string& ref);

}  // namespace vx
