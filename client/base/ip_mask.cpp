// The log's address mask, matched by hand. It behaves exactly as the regular expression
//   \b\d{1,3}(\.\d{1,3}){3}\b|\b[0-9a-fA-F]{1,4}(:[0-9a-fA-F]{0,4}){3,7}\b
// does under ECMAScript rules: the leftmost match wins, the alternatives are tried in order,
// every quantifier is greedy and gives back one character at a time, matches do not overlap.
// Written out, it needs no regular-expression engine and no locale.
#include <string_view>

#include "client/base/log.h"

namespace vx {

namespace {

constexpr std::string_view kMask = "*.*.*.*";
constexpr int kNoMatch = -1;

class Matcher {
 public:
  explicit Matcher(std::string_view text) : text_(text), size_(static_cast<int>(text.size())) {}

  // End of the match that starts at pos, or kNoMatch.
  int matchAt(int pos) const {
    if (!boundary(pos)) return kNoMatch;
    for (int k = run(pos, 3, isDigit); k >= 1; --k)
      if (int end = dottedGroups(pos + k, 0); end != kNoMatch) return end;
    for (int k = run(pos, 4, isHex); k >= 1; --k)
      if (int end = colonGroups(pos + k, 0); end != kNoMatch) return end;
    return kNoMatch;
  }

 private:
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  static bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
  // ASCII word characters only: bytes of other scripts are never part of a word.
  bool isWord(int pos) const {
    if (pos < 0 || pos >= size_) return false;
    char c = text_[static_cast<std::size_t>(pos)];
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  }
  bool boundary(int pos) const { return isWord(pos - 1) != isWord(pos); }
  bool at(int pos, char c) const {
    return pos < size_ && text_[static_cast<std::size_t>(pos)] == c;
  }
  // How many characters of the class follow pos, at most max.
  template <class Class>
  int run(int pos, int max, Class inClass) const {
    int n = 0;
    while (n < max && pos + n < size_ && inClass(text_[static_cast<std::size_t>(pos + n)])) ++n;
    return n;
  }

  // (\.\d{1,3}){3}\b after `done` groups.
  int dottedGroups(int pos, int done) const {
    if (done == 3) return boundary(pos) ? pos : kNoMatch;
    if (!at(pos, '.')) return kNoMatch;
    for (int k = run(pos + 1, 3, isDigit); k >= 1; --k)
      if (int end = dottedGroups(pos + 1 + k, done + 1); end != kNoMatch) return end;
    return kNoMatch;
  }

  // (:[0-9a-fA-F]{0,4}){3,7}\b after `done` groups: one more group first, stopping after.
  int colonGroups(int pos, int done) const {
    if (done < 7 && at(pos, ':'))
      for (int k = run(pos + 1, 4, isHex); k >= 0; --k)
        if (int end = colonGroups(pos + 1 + k, done + 1); end != kNoMatch) return end;
    if (done >= 3 && boundary(pos)) return pos;
    return kNoMatch;
  }

  std::string_view text_;
  int size_;
};

}  // namespace

std::string ipMask(const std::string& text) {
  const Matcher matcher(text);
  std::string out;
  out.reserve(text.size());
  const int size = static_cast<int>(text.size());
  for (int pos = 0; pos < size;) {
    int end = matcher.matchAt(pos);
    if (end == kNoMatch) {
      out += text[static_cast<std::size_t>(pos++)];
    } else {
      out += kMask;
      pos = end;
    }
  }
  return out;
}

}  // namespace vx
