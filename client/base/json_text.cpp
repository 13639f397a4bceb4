#include "client/base/json_text.h"

#include <cmath>

#include "client/base/utf8.h"

namespace vx {

namespace {

void writeString(const std::string& s, std::string& out) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (char e = shortEscape(c, "\"\\bfnrt")) {
        out += '\\';
        out += e;
      } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
        appendHexByte(out, "\\u00", c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    unsigned cp = 0;
    size_t n = decodeUtf8(s, i, cp);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
    } else if (cp == 0x2028 || cp == 0x2029) {
      out += cp == 0x2028 ? "\\u2028" : "\\u2029";
      i += n;
    } else {
      out.append(s, i, n);
      i += n;
    }
  }
  out += '"';
}

// The JSON library's Grisu2 digits, which always read back as the same double and are the
// shortest in nearly every case, laid out as a script engine prints a number: exponent form
// below 1e-6 and from 1e21 up, otherwise plain decimals. (The C++ library's to_chars for
// double would add its own tables of powers to the executable.)
bool writeFloat(double v, std::string& out) {
  if (!std::isfinite(v)) return false;
  if (std::signbit(v)) out += '-';
  if (v == 0) {
    out += '0';
    return true;
  }
  char digits[32];
  int len = 0;
  int exp = 0;  // |v| = digits * 10^exp
  nlohmann::detail::dtoa_impl::grisu2(digits, len, exp, std::fabs(v));
  const int point = len + exp;  // where the decimal point falls among the digits
  if (point > 21 || point <= -6) {
    out += digits[0];
    if (len > 1) {
      out += '.';
      out.append(digits + 1, static_cast<size_t>(len - 1));
    }
    out += point - 1 < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(point - 1));
  } else if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out.append(digits, static_cast<size_t>(len));
  } else if (point >= len) {
    out.append(digits, static_cast<size_t>(len));
    out.append(static_cast<size_t>(point - len), '0');
  } else {
    out.append(digits, static_cast<size_t>(point));
    out += '.';
    out.append(digits + point, static_cast<size_t>(len - point));
  }
  return true;
}

template <class J>
bool write(const J& v, int indent, int depth, std::string& out) {
  auto newline = [&](int d) {
    if (indent <= 0) return;
    out += '\n';
    out.append(static_cast<size_t>(indent * d), ' ');
  };
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      out += "null";
      return true;
    case nlohmann::json::value_t::boolean:
      out += v.template get<bool>() ? "true" : "false";
      return true;
    case nlohmann::json::value_t::number_integer:
      out += std::to_string(v.template get<std::int64_t>());
      return true;
    case nlohmann::json::value_t::number_unsigned:
      out += std::to_string(v.template get<std::uint64_t>());
      return true;
    case nlohmann::json::value_t::number_float:
      return writeFloat(v.template get<double>(), out);
    case nlohmann::json::value_t::string:
      writeString(v.template get_ref<const std::string&>(), out);
      return true;
    case nlohmann::json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return true;
      }
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        if (!write(e, indent, depth + 1, out)) return false;
      }
      newline(depth);
      out += ']';
      return true;
    }
    case nlohmann::json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return true;
      }
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        writeString(it.key(), out);
        out += indent > 0 ? ": " : ":";
        if (!write(it.value(), indent, depth + 1, out)) return false;
      }
      newline(depth);
      out += '}';
      return true;
    }
    default:
      return false;  // binary and discarded values have no JSON text
  }
}

template <class J>
std::optional<std::string> writeAny(const J& value, int indent) {
  std::string out;
  if (!write(value, indent, 0, out)) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> writeJson(const nlohmann::ordered_json& value, int indent) {
  return writeAny(value, indent);
}

std::optional<std::string> writeJson(const nlohmann::json& value, int indent) {
  return writeAny(value, indent);
}

bool jsonNestingWithin(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace vx
