#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "client/context/context.h"
#include "client/server/http_types.h"

// The resolver switching endpoints of "/local/": ping, connect and disconnect.
namespace vx {

// {"ms": [...]}: the best probe time of each of the first 40 "ips" entries (as given, not
// trimmed), -1 for no answer. With "n" (an integer from 1 to 20; anything else counts as
// absent), each entry gets a series of n probes (dnsPingSeries) and the reply is
// {"jitter": [...], "loss": [...], "median": [...], "ms": [...]}, one entry each per server.
// Servers are probed in parallel, one thread each, all joined before the reply.
void handlePing(const HttpRequest& req, HttpResponse& res);

// Points the adapters at the "servers" (1 to 4 IPv4 addresses; those that answer a probe, or
// all when none does), records how to undo it, and reverts when names stop resolving. Replies
// {"ok": true} or {"ok": false, "error": "bad_servers" | "dns_unreachable" | the apply error}.
// Holds stateMu from the change until the reply is written.
void handleConnect(ClientContext& ctx, const HttpRequest& req, HttpResponse& res);

// Puts the recorded settings back; {"ok": true} or {"ok": false, "error": <restore error>}.
void handleDisconnect(ClientContext& ctx, const HttpRequest& req, HttpResponse& res);

// The usable servers of a "servers" value: entries trimmed, kept when canonicalIPv4 (ip_text.h)
// accepts them, in order, duplicates kept.
std::vector<std::string> usableServers(const nlohmann::json& servers);

}  // namespace vx
