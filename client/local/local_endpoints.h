#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/context/context.h"
#include "client/server/http_types.h"

// The page's own endpoints under "/local/": settings, heartbeat, sign-out, links and quit. Every
// reply is HTTP 200 JSON. They run on the server's threads, concurrently.
namespace vx {

// Records the page's sign of life, without taking stateMu; {"ok": true}.
void handleHeartbeat(ClientContext& ctx, const HttpRequest& req, HttpResponse& res);

// The page's view of the state: sign-in, e-mail, intro and welcome flags, connection, version,
// the user's DNS entries and selection, and whether the client runs elevated.
void handleState(ClientContext& ctx, const HttpRequest& req, HttpResponse& res);
// handleState when stateMu is free at once; false, with res untouched, while another thread
// holds it (a connect holds it for seconds).
bool tryHandleState(ClientContext& ctx, const HttpRequest& req, HttpResponse& res);

// Applies the present, well-typed keys of the body ("intro_seen", "welcome", "custom",
// "selected") and saves the state; {"ok": true}.
void handleSet(ClientContext& ctx, const HttpRequest& req, HttpResponse& res);

// Forgets the session, the e-mail and the welcome flag and saves the state; {"ok": true}.
void handleLogout(ClientContext& ctx, const HttpRequest& req, HttpResponse& res);

// Opens the body's "url" in the default browser when allowedUrl accepts it; {"ok": accepted}.
void handleOpenUrl(const HttpRequest& req, HttpResponse& res);

// Replies {"ok": true}, then ends the client in the orderly way (shutdown) about 200 ms later.
void handleQuit(ClientContext& ctx, const HttpRequest& req, HttpResponse& res);

// The normalised address when raw may be opened from the page: https to any host, or http to
// exactly "127.0.0.1" or "localhost" (any port). nullopt for anything else or unparsable text.
std::optional<std::string> allowedUrl(std::string_view raw);

}  // namespace vx
