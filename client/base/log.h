#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The diagnostic log: "log.txt" in the data folder, one line per call, addresses masked.
namespace vx {

// One argument of logf, already reduced to what the verbs need.
struct LogArg {
  enum class Kind { Text, Int, Bool };
  Kind kind = Kind::Text;
  std::string text;  // Text: the string; also the %v form of lists and records
  std::int64_t num = 0;
  bool flag = false;

  LogArg(const char* s) : text(s ? s : "") {}
  LogArg(std::string_view s) : text(s) {}
  LogArg(const std::string& s) : text(s) {}
  LogArg(bool b) : kind(Kind::Bool), flag(b) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  LogArg(T n) : kind(Kind::Int), num(static_cast<std::int64_t>(n)) {}
  // A list prints as its elements' %v forms between brackets, separated by spaces.
  template <class T>
  LogArg(const std::vector<T>& items) : text(listText(items)) {}

  // The argument's %v form.
  static std::string valueText(const LogArg& a);

 private:
  template <class T>
  static std::string listText(const std::vector<T>& items) {
    std::string s = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) s += ' ';
      s += valueText(LogArg(items[i]));
    }
    return s + "]";
  }
};

// A record that prints like a Go struct under %v: {a b c}. Types that want to appear in a
// list argument provide `std::string logText(const T&)` found by argument-dependent lookup
// and convert with `LogArg(logText(x))`.
std::string recordText(const std::vector<std::string>& fields);

// printf-style formatting with the verbs %s (string as is), %d (integer), %v (default form:
// booleans as true/false, errors and strings as their text, lists in brackets) and %q (Go
// strconv.Quote). %% is a percent sign; a verb without its argument prints %!v(MISSING).
std::string formatLog(std::string_view format, const std::vector<LogArg>& args);

// Replaces everything that looks like an IPv4 or IPv6 address with "*.*.*.*".
std::string ipMask(const std::string& text);

// text with its control characters (and the Unicode line and paragraph separators) escaped, so
// that it stays on one line: \n, \t and the like as such, others as \xNN or \uNNNN. Each byte
// that is not part of valid UTF-8 is written as \xNN too.
std::string oneLine(std::string_view text);

// Go strconv.Quote of text.
std::string quoteGo(std::string_view text);

// Appends "<local time> <masked message>\n" to log.txt in one write, deleting the file first
// when it has grown past 200,000 bytes. Never fails towards the caller: a line that cannot be
// written is dropped.
void logLine(std::string_view format, const std::vector<LogArg>& args);

template <class... A>
void logf(std::string_view format, const A&... args) {
  logLine(format, std::vector<LogArg>{LogArg(args)...});
}

}  // namespace vx
