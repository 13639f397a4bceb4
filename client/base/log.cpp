#include "client/base/log.h"

#include <cctype>

#include "client/base/data_dir.h"
#include "client/base/utf8.h"
#include "platform/clock.h"
#include "platform/fs/fs.h"

namespace vx {

namespace {

constexpr std::int64_t kLogLimit = 200000;

// Unicode code points that Go's strconv.IsPrint rejects and that occur in practice: control and
// format characters, separators other than the ASCII space, private use and noncharacters.
bool printable(unsigned cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0xAD) return false;
  if (cp == 0x600 || (cp >= 0x601 && cp <= 0x605) || cp == 0x61C || cp == 0x6DD || cp == 0x70F)
    return false;
  if (cp == 0x1680 || cp == 0x180E || (cp >= 0x2000 && cp <= 0x200F)) return false;
  if ((cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x205F && cp <= 0x206F) || cp == 0x3000)
    return false;
  if ((cp >= 0xE000 && cp <= 0xF8FF) || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB))
    return false;
  if (cp == 0xFFFE || cp == 0xFFFF || cp >= 0xF0000) return false;
  return true;
}

void appendEscapedRune(unsigned cp, std::string& out) {
  char buf[16];
  if (cp < 0x10000)
    std::snprintf(buf, sizeof buf, "\\u%04x", cp);
  else
    std::snprintf(buf, sizeof buf, "\\U%08x", cp);
  out += buf;
}

std::string badVerb(char verb, const LogArg& a) {
  static const char* const kTypes[] = {"string", "int", "bool"};
  std::string v = a.kind == LogArg::Kind::Int    ? std::to_string(a.num)
                  : a.kind == LogArg::Kind::Bool ? (a.flag ? "true" : "false")
                                                 : a.text;
  return std::string("%!") + verb + "(" + kTypes[static_cast<int>(a.kind)] + "=" + v + ")";
}

}  // namespace

std::string LogArg::valueText(const LogArg& a) {
  switch (a.kind) {
    case Kind::Int:
      return std::to_string(a.num);
    case Kind::Bool:
      return a.flag ? "true" : "false";
    case Kind::Text:
      break;
  }
  return a.text;
}

std::string recordText(const std::vector<std::string>& fields) {
  std::string s = "{";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) s += ' ';
    s += fields[i];
  }
  return s + "}";
}

std::string quoteGo(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (char e = shortEscape(c, "\"\\abfnrtv")) {
        out += '\\';
        out += e;
      } else if (c < 0x20 || c == 0x7F) {
        appendHexByte(out, "\\x", c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    unsigned cp = 0;
    size_t n = decodeUtf8(text, i, cp);
    if (n == 0) {
      appendHexByte(out, "\\x", c);
      ++i;
    } else {
      if (printable(cp))
        out.append(text.substr(i, n));
      else
        appendEscapedRune(cp, out);
      i += n;
    }
  }
  return out + "\"";
}

std::string formatLog(std::string_view format, const std::vector<LogArg>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    // Only a percent sign followed by a letter or another percent sign is a directive.
    bool directive =
        c == '%' && i + 1 < format.size() &&
        (std::isalpha(static_cast<unsigned char>(format[i + 1])) || format[i + 1] == '%');
    if (!directive) {
      out += c;
      continue;
    }
    char verb = format[++i];
    if (verb == '%') {
      out += '%';
      continue;
    }
    if (next >= args.size()) {
      out += std::string("%!") + verb + "(MISSING)";
      continue;
    }
    const LogArg& a = args[next++];
    switch (verb) {
      case 'v':
        out += LogArg::valueText(a);
        break;
      case 's':
        out += a.kind == LogArg::Kind::Text ? a.text : badVerb(verb, a);
        break;
      case 'd':
        out += a.kind == LogArg::Kind::Int ? std::to_string(a.num) : badVerb(verb, a);
        break;
      case 'q':
        out += a.kind == LogArg::Kind::Text ? quoteGo(a.text) : badVerb(verb, a);
        break;
      default:
        out += badVerb(verb, a);
    }
  }
  if (next < args.size()) {
    out += "%!(EXTRA ";
    for (size_t k = next; k < args.size(); ++k) {
      if (k > next) out += ", ";
      out += LogArg::valueText(args[k]);
    }
    out += ")";
  }
  return out;
}

std::string oneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      if (char e = shortEscape(c, "abfnrtv"))
        out.append({'\\', e});
      else
        appendHexByte(out, "\\x", c);
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    unsigned cp = 0;
    std::size_t n = decodeUtf8(text, i, cp);
    if (n == 0) {
      // Not UTF-8 (output in a legacy code page, say): the byte as an escape, so that the file
      // stays valid UTF-8 for whatever reads it.
      appendHexByte(out, "\\x", c);
      continue;
    }
    if (cp == 0x85 || cp == 0x2028 || cp == 0x2029)
      appendEscapedRune(cp, out);  // they end a line in some viewers
    else
      out.append(text.substr(i, n));
    i += n - 1;
  }
  return out;
}

void logLine(std::string_view format, const std::vector<LogArg>& args) {
  std::string path = dataFile("log.txt");
  if (path.empty()) return;
  if (fileSize(path) > kLogLimit) removeFile(path);
  std::string line = localTimestamp() + " " + oneLine(ipMask(formatLog(format, args))) + "\n";
  // A log with another name is a hard link planted in its place: the line is dropped rather
  // than appended to whatever file that is.
  appendOnce(path, line, Links::One);
}

}  // namespace vx
