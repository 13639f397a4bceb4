#pragma once

#include <string>
#include <string_view>

#include "client/server/server.h"

namespace vx {

// The per-run values that gate the local server. Start-up sets them once, before the server
// thread starts; afterwards they are only read, so they need no lock.
extern std::string pageSecret;    // 32 hex characters, required in X-VX
extern std::string launchToken;   // 32 hex characters, in the launch address only
extern std::string launchCookie;  // 32 hex characters, the vx cookie's value; never in an address
extern int localPort;             // the listener's port

// Byte-for-byte equality that takes the same time wherever the texts differ.
bool secretEquals(std::string_view a, std::string_view b);

// Answers 403 "forbidden\n" as plain text, keeping the headers already set.
void refuse(HttpResponse& res);

// The request guard, run on a request's head before any of its body is read: the Host must be
// "127.0.0.1:<localPort>" or "localhost:<localPort>" exactly (else 403 without security
// headers); every accepted request gets the four security headers; everything but "/",
// "/fonts/...", "/icon.png", "/rex.png" and "/heartbeat.js" also needs X-VX equal to pageSecret
// (else 403).
// An admitted request may bring the body its route reads (bodyLimitFor); it is trusted when it
// carried the secret.
HeadVerdict guardHead(const HttpRequest& head, HttpResponse& res);

// Wraps inner with guardHead, for callers that hold a whole request.
Handler guard(Handler inner);

}  // namespace vx
