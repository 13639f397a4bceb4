#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vx {

// Decodes the UTF-8 sequence that starts at s[i] into cp. Returns its length in bytes, or 0
// when the bytes there are not valid UTF-8 (overlong forms, surrogates and values past
// U+10FFFF included). ASCII bytes are not handled here: callers take them one by one.
inline std::size_t decodeUtf8(std::string_view s, std::size_t i, unsigned& cp) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned c = b(i);
  std::size_t n = c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  cp = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b(i + k) & 0x3F);
  }
  if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
      (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return n;
}

// Whether s is valid UTF-8 throughout (by the rules of decodeUtf8).
inline bool validUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned cp = 0;
    std::size_t n = static_cast<unsigned char>(s[i]) < 0x80 ? 1 : decodeUtf8(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// s cut to at most max bytes, never inside a UTF-8 sequence: a cut that would split one leaves
// the whole sequence out.
inline std::string_view cutUtf8(std::string_view s, std::size_t max) {
  if (s.size() <= max) return s;
  while (max > 0 && (static_cast<unsigned char>(s[max]) & 0xC0) == 0x80) --max;
  return s.substr(0, max);
}

// The letter of the two-character backslash escape of an ASCII character, when that letter is
// among `letters` (a subset of "\"\\abfnrtv"); 0 otherwise.
inline char shortEscape(unsigned char c, std::string_view letters) {
  static constexpr std::string_view kFrom = "\"\\\a\b\f\n\r\t\v", kTo = "\"\\abfnrtv";
  std::size_t at = kFrom.find(static_cast<char>(c));
  if (c == 0 || at == std::string_view::npos) return 0;
  return letters.find(kTo[at]) == std::string_view::npos ? 0 : kTo[at];
}

// Appends `prefix` and the byte c as two lowercase hexadecimal digits.
inline void appendHexByte(std::string& out, std::string_view prefix, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

}  // namespace vx
