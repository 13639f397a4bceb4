/*
 * Header lookups and set compare names without regard to ASCII case and act on the first match in
 * order; set replaces a value in place, so the header keeps its position, while add always
 * appends.
 */
#include "client/server/http_types.h"

#include "platform/text.h"

namespace vx {

std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (equalsIgnoreAsciiCase(k, name)) return v;
  return "";
}

void HttpResponse::set(std::string_view name, std::string value) {
  for (auto& [k, v] : headers) {
    if (equalsIgnoreAsciiCase(k, name)) {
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
    if (equalsIgnoreAsciiCase(k, name)) return v;
  return "";
}

Route quickRoute(Handler handler) {
  // The quick form copies handler before handler is moved into full, so both hold their own copy.
  QuickHandler quick = [handler](const HttpRequest& req, HttpResponse& res) {
    handler(req, res);
    return true;
  };
  return {std::move(handler), std::move(quick)};
}

}  // namespace vx
