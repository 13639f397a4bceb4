#include "client/server/json_body.h"

#include <string_view>

namespace vx {

nlohmann::json decodeBody(const HttpRequest& req, std::size_t limit) {
  using nlohmann::json;
  // The first JSON value of the read part; whatever follows it is ignored.
  json value;
  nlohmann::detail::json_sax_dom_parser<json> builder(value, false);
  if (!json::sax_parse(std::string_view(req.body).substr(0, limit), &builder,
                       json::input_format_t::json, false))
    return nullptr;
  return value;
}

}  // namespace vx
