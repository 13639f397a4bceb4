#pragma once

#include <string>
#include <string_view>

#include "client/context/context.h"
#include "client/server/server.h"

namespace vx {

// Byte-for-byte equality that takes the same time wherever the texts differ.
bool secretEquals(std::string_view a, std::string_view b);

// Answers 403 "forbidden\n" as plain text, keeping the headers already set.
void refuse(HttpResponse& res);

// The request guard, run on a request's head before any of its body is read: the Host must be
// "127.0.0.1:<localPort>" or "localhost:<localPort>" exactly (ctx's port) (else 403 without
// security headers); every accepted request gets the four security headers; everything but "/",
// "/fonts/...", "/icon.png", "/rex.png" and "/heartbeat.js" also needs X-VX equal to pageSecret
// (else 403).
// An admitted request may bring the body its route reads (bodyLimitFor); it is trusted when it
// carried the secret.
HeadVerdict guardHead(const ClientContext& ctx, const HttpRequest& head, HttpResponse& res);

// Wraps inner with guardHead, for callers that hold a whole request.
Handler guard(const ClientContext& ctx, Handler inner);

}  // namespace vx
