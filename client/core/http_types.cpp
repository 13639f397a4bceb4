/*
 * Keeps headers as ordered name-value lists and matches names without regard to ASCII case. A
 * lookup returns the first match, and a missing name reads as an empty string, so an absent header
 * and an empty one look alike.
 */
#include "client/core/http_types.h"

#include <algorithm>
#include <cctype>

namespace vx {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (sameName(k, name)) return v;
  return "";
}

// Overwrites only the first matching header and leaves later duplicates untouched; it appends only
// when none matches, whereas add always appends.
void HttpResponse::set(std::string_view name, std::string value) {
  for (auto& [k, v] : headers) {
    if (sameName(k, name)) {
      v = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::string(name), std::move(value));
}

void HttpResponse::add(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
}

std::string HttpResponse::get(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (sameName(k, name)) return v;
  return "";
}

}  // namespace vx
