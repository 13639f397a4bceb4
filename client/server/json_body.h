#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>

#include "client/server/http_types.h"

namespace vx {

// The first JSON value in the first limit bytes of the body; null when there is none (no body,
// broken or cut-off JSON). Whatever follows the value is ignored.
nlohmann::json decodeBody(const HttpRequest& req, std::size_t limit);

}  // namespace vx
