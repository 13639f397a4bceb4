#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/context/context.h"
#include "client/server/server.h"
#include "client/server/ui_tree.h"

namespace vx {

// The route table behind the guard: "/api/..." to api, "/local/..." to local, everything else
// to the root handler over ui. Paths that are not in clean form (empty, "." or ".." segments)
// get the plain 404, so that "/fonts/../local/x" cannot borrow the fonts' exemption. The quick
// handler answers only what local's quick one answers.
Route routes(const ClientContext& ctx, const UiTree& ui, Handler api, Route local);

// A table of endpoints by name: a request whose path is prefix followed by exactly one of the
// names goes to that name's route; anything else gets the plain 404, at once.
Route endpointTable(std::string prefix, std::vector<std::pair<std::string, Route>> endpoints);

// The root route: "/" with the launch token (query "k" or cookie "vx") gets index.html with
// the marker replaced by pageSecret, and the cookie; other "/" requests get 403. Any other path
// is a static file of ui, or 404.
void handleRoot(const ClientContext& ctx, const UiTree& ui, const HttpRequest& req,
                HttpResponse& res);

// Whether path names a payment receipt: "/api/c2c/order/<digits>/receipt".
bool isReceiptPath(std::string_view path);

// The most body bytes a request may bring, decided on its head: a receipt upload one byte more
// than the 6 MiB its handler accepts, so that the handler can tell an over-long one; every other
// endpoint under "/api/" or "/local/" 64 KiB; the page and its files none.
std::size_t bodyLimitFor(const HttpRequest& head);

// Answers 404 with the plain "404 page not found" text.
void notFound(HttpResponse& res);

// The content type for a file, chosen by its extension, else by a look at its bytes.
std::string contentTypeFor(std::string_view path, std::string_view data);

// The first value of key in a raw query, form-decoded; "" when absent.
std::string queryValue(std::string_view query, std::string_view key);

// The value of the first well-formed cookie called name in the request's Cookie headers.
std::optional<std::string> cookieValue(const HttpRequest& req, std::string_view name);

}  // namespace vx
