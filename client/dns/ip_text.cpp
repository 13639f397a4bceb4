/*
 * Parses IPv4 and IPv6 address literals into bytes and turns addresses carrying IPv4 into
 * dotted-decimal text. parseIPv4 accepts only four decimal parts of 0 to 255 with no leading
 * zeros. parseIPv6 splits its input at a single "::", parses each side with parseGroups, and fills
 * the gap with zero bytes. The is...Literal predicates only test whether a parse succeeds.
 * canonicalIPv4 accepts either an IPv4 literal or an IPv6 literal whose first twelve bytes equal
 * kMapped, and prints the four IPv4 bytes.
 */
#include "client/dns/ip_text.h"

#include <algorithm>
#include <vector>

#include "platform/text.h"

namespace vx {

namespace {

// Parses colon-hexadecimal groups into bytes; a dotted quad may stand in for the last two
// groups when lastPart is set. False on anything malformed.
bool parseGroups(std::string_view s, bool lastPart, std::vector<unsigned char>& out) {
  while (!s.empty()) {
    std::size_t colon = s.find(':');
    std::string_view group = s.substr(0, colon);
    // A dot is only allowed in a final group, one with no colon after it.
    if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
      std::optional<std::array<unsigned char, 4>> quad = parseIPv4(group);
      if (!lastPart || !quad) return false;
      out.insert(out.end(), quad->begin(), quad->end());
      return true;
    }
    // An empty group comes from a stray leading, trailing or tripled colon; more than four hex
    // digits is too long.
    if (group.empty() || group.size() > 4) return false;
    int value = 0;
    for (char c : group) {
      int h = hexValue(c);
      if (h < 0) return false;
      value = value * 16 + h;
    }
    // Each group becomes two bytes, high byte first: "ab" gives 0x00 then 0xab.
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value & 0xff));
    if (colon == std::string_view::npos) return true;
    s.remove_prefix(colon + 1);
    if (s.empty()) return false;  // a trailing single colon
  }
  // Empty input succeeds with no bytes, which lets one side of "::" be empty, as in "::1".
  return true;
}

}  // namespace

std::optional<std::array<unsigned char, 4>> parseIPv4(std::string_view s) {
  std::array<unsigned char, 4> out{};
  std::size_t i = 0;
  for (std::size_t part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= s.size() || s[i] != '.') return std::nullopt;
      ++i;
    }
    std::size_t start = i;
    int value = 0;
    // At most three digits are read, so in "1234.0.0.0" the fourth digit then fails the dot check.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 3)
      value = value * 10 + (s[i++] - '0');
    std::size_t len = i - start;
    // "01" is rejected for its leading zero while "0" is accepted; "256" is rejected for size.
    if (len == 0 || value > 255 || (len > 1 && s[start] == '0')) return std::nullopt;
    out[part] = static_cast<unsigned char>(value);
  }
  if (i != s.size()) return std::nullopt;
  return out;
}

std::optional<std::array<unsigned char, 16>> parseIPv6(std::string_view s) {
  std::size_t gap = s.find("::");
  std::vector<unsigned char> head, tail;
  if (gap == std::string_view::npos) {
    // Without "::" the groups must fill exactly 16 bytes: eight groups, or six and a dotted quad.
    if (s.empty() || !parseGroups(s, true, head) || head.size() != 16) return std::nullopt;
  } else {
    // A second "::" is rejected; ":::" fails here because the search from gap + 1 finds one.
    if (s.find("::", gap + 1) != std::string_view::npos) return std::nullopt;
    if (!parseGroups(s.substr(0, gap), false, head) || !parseGroups(s.substr(gap + 2), true, tail))
      return std::nullopt;
    if (head.size() + tail.size() > 14) return std::nullopt;  // "::" is at least one group
    // Zeros fill the gap between head and tail: "1::2" gives head 00 01, then twelve zeros, then
    // tail 00 02.
    head.resize(16 - tail.size(), 0);
    head.insert(head.end(), tail.begin(), tail.end());
  }
  std::array<unsigned char, 16> out;
  std::copy(head.begin(), head.end(), out.begin());
  return out;
}

bool isIPv4Literal(std::string_view s) { return parseIPv4(s).has_value(); }

bool isIPv6Literal(std::string_view s) { return parseIPv6(s).has_value(); }

bool isIPLiteral(std::string_view s) { return isIPv4Literal(s) || isIPv6Literal(s); }

std::optional<std::string> canonicalIPv4(std::string_view text) {
  std::array<unsigned char, 4> v4;
  if (std::optional<std::array<unsigned char, 4>> quad = parseIPv4(text)) {
    v4 = *quad;
  } else if (std::optional<std::array<unsigned char, 16>> v6 = parseIPv6(text)) {
    // Only IPv6 values whose first twelve bytes equal kMapped are accepted; their last four bytes
    // become the IPv4 address.
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (!std::equal(kMapped, kMapped + 12, v6->begin())) return std::nullopt;
    std::copy(v6->begin() + 12, v6->end(), v4.begin());
  } else {
    return std::nullopt;
  }
  // Each byte is printed in decimal without leading zeros, so any accepted spelling yields one
  // text.
  return std::to_string(v4[0]) + "." + std::to_string(v4[1]) + "." + std::to_string(v4[2]) + "." +
         std::to_string(v4[3]);
}

}  // namespace vx
