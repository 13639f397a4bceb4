/*
 * Byte-level text helpers: trimming by three definitions of white space, hex digit values and
 * ASCII-only case folding. The Unicode trim strips whole UTF-8 sequences from either end, so a
 * multi-byte character that is no space is never cut apart.
 */
#include "platform/text.h"

#include <algorithm>
#include <array>

namespace vx {

namespace {

constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";

// Length of the white-space character at the start of s, 0 when there is none.
std::size_t spaceAtStart(std::string_view s) {
  static constexpr std::array<std::string_view, 17> kWide = {
      "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81",
      "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86",
      "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8",
      "\xe2\x80\xa9", "\xe2\x80\xaf"};
  if (s.empty()) return 0;
  if (kAsciiSpace.find(s[0]) != std::string_view::npos) return 1;
  for (auto w : kWide)
    if (s.starts_with(w)) return w.size();
  if (s.starts_with("\xe2\x81\x9f") || s.starts_with("\xe3\x80\x80")) return 3;
  return 0;
}

// Length of the white-space character at the end of s, 0 when there is none.
std::size_t spaceAtEnd(std::string_view s) {
  // Tries suffixes of 1 to 3 bytes and accepts one only when spaceAtStart consumes exactly all of
  // it; a lone trailing continuation byte matches nothing, so a two-byte space at the end is found
  // at len 2.
  for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len)
    if (spaceAtStart(s.substr(s.size() - len)) == len) return len;
  return 0;
}

std::string_view trimSet(std::string_view s, std::string_view set) {
  std::size_t b = s.find_first_not_of(set);
  // Empty input, or input made only of set characters, gives an empty view.
  if (b == std::string_view::npos) return {};
  // For "\t a\tb \t" with the set " \t", b is 2 and the last kept index is 4, giving "a\tb".
  return s.substr(b, s.find_last_not_of(set) - b + 1);
}

char lowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view trimAsciiSpace(std::string_view s) { return trimSet(s, kAsciiSpace); }

std::string_view trimSpaceAndTab(std::string_view s) { return trimSet(s, " \t"); }

std::string trimUnicodeSpace(std::string_view s) {
  while (std::size_t n = spaceAtStart(s)) s.remove_prefix(n);
  while (std::size_t n = spaceAtEnd(s)) s.remove_suffix(n);
  return std::string(s);
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerByte(c);
  return out;
}

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  // Sizes are compared first, so std::equal never reads past the end of b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerByte(x) == lowerByte(y);
         });
}

}  // namespace vx
