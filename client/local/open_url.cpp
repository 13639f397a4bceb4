// The openurl rule: which addresses the page may open in the default browser, and the
// normalised form that is handed on.
#include <cctype>

#include "client/local/local_endpoints.h"
#include "platform/http/url.h"
#include "platform/text.h"

namespace vx {

namespace {

// Bytes a scheme may hold; the first byte must also be a letter, which allowedUrl checks
// separately.
bool schemeByte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Characters a host name or user part may hold as they stand ('%' for escapes).
bool authorityByte(char c) {
  static constexpr std::string_view kExtra = "-._~!$&'()*+,;=%";
  return std::isalnum(static_cast<unsigned char>(c)) || kExtra.find(c) != std::string_view::npos;
}

bool allDigits(std::string_view s) {
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The host name of an authority without user part, port and brackets; nullopt when malformed.
std::optional<std::string> hostName(std::string_view authority) {
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    for (char c : authority.substr(0, at))
      if (!authorityByte(c) && c != ':') return std::nullopt;
    authority.remove_prefix(at + 1);
  }
  if (authority.starts_with("[")) {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && (rest.front() != ':' || !allDigits(rest.substr(1)))) return std::nullopt;
    // The brackets are dropped, so "[::1]" gives "::1", which never equals a loopback name; http
    // to any bracketed host is therefore refused.
    std::string_view inner = authority.substr(1, close - 1);
    for (char c : inner)
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.' && c != '%')
        return std::nullopt;
    return std::string(inner);
  }
  std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos) {
    if (!allDigits(authority.substr(colon + 1))) return std::nullopt;
    authority = authority.substr(0, colon);
  }
  for (char c : authority)
    if (!authorityByte(c)) return std::nullopt;
  return std::string(authority);
}

}  // namespace

std::optional<std::string> allowedUrl(std::string_view raw) {
  // Any control byte, such as a trailing newline, refuses the whole text.
  for (char c : raw)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  std::size_t colon = raw.find(':');
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(raw[0])))
    return std::nullopt;
  for (char c : raw.substr(0, colon))
    if (!schemeByte(c)) return std::nullopt;
  std::string scheme = lowerAscii(raw.substr(0, colon));
  if (scheme != "https" && scheme != "http") return std::nullopt;

  std::string_view rest = raw.substr(colon + 1);
  // The fragment is cut first, so a '?' after '#' stays part of the fragment rather than the
  // query.
  std::size_t hash = rest.find('#');
  std::string_view fragment = hash == std::string_view::npos ? "" : rest.substr(hash);
  rest = rest.substr(0, hash);
  std::size_t question = rest.find('?');
  std::string_view query = question == std::string_view::npos ? "" : rest.substr(question);
  rest = rest.substr(0, question);

  std::string authority, host;
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    std::size_t slash = rest.find('/');
    authority = std::string(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? "" : rest.substr(slash);
    std::optional<std::string> name = hostName(authority);
    if (!name) return std::nullopt;
    host = *name;
  }
  // The host is compared exactly; without "//" it stays empty, so http without an authority is
  // refused.
  if (scheme == "http" && host != "127.0.0.1" && host != "localhost") return std::nullopt;

  std::string out = scheme + ":";
  // The authority is copied back unescaped, its bytes already limited by hostName.
  if (!authority.empty() || rest.starts_with("/")) out += "//" + authority;
  // Path, query and fragment are escaped on the way out, e.g. "a b" becomes "a%20b".
  return out + escapeUnsafeUrlBytes(rest) + escapeUnsafeUrlBytes(query) +
         escapeUnsafeUrlBytes(fragment);
}

}  // namespace vx
