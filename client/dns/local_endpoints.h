#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "client/core/http_types.h"

// The page's control surface under "/local/": settings, heartbeat, sign-out, links, quit, and
// the resolver switching of connect.h. Every reply is HTTP 200 JSON; an unknown name gets the
// plain-text 404.
namespace vx {

// Serves one "/local/<name>" request. Runs on the server's connection threads, concurrently.
void handleLocal(const HttpRequest& req, HttpResponse& res);

// The first JSON value in the first limit bytes of the body; null when there is none (no body,
// broken or cut-off JSON). Whatever follows the value is ignored.
nlohmann::json decodeBody(const HttpRequest& req, std::size_t limit);

// The normalised address when raw may be opened from the page: https to any host, or http to
// exactly "127.0.0.1" or "localhost" (any port). nullopt for anything else or unparsable text.
std::optional<std::string> allowedUrl(std::string_view raw);

}  // namespace vx
