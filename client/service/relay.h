#pragma once

#include "client/context/context.h"
#include "client/server/http_types.h"
#include "client/service/api_client.h"

namespace vx {

// Serves a request of the page under "/api/": forwards it to service with the session
// token of ctx, solving the proof of work first on the sign-in paths, keeps any session token the
// answer carries (replacing it with "logged_in"; at most 8,192 bytes of the token and 254 of
// the account name are kept, cut between characters), drops the session on a 401 from an account
// path, and answers 200 with the service's object plus "_status" (its HTTP status, -1 when
// there was no answer). Receipt uploads go out as raw images. The path goes out as the page
// sent it, still percent-encoded; one that would leave "/api/" once decoded and normalised, or
// that holds, as sent or decoded, a backslash, a ";", an empty inner segment or bytes that are
// not UTF-8, is answered "_status" 400, "error" "bad_path", whatever the method, and never sent.
// Never fails towards the caller.
void relayAPI(ClientContext& ctx, const ServiceEndpoint& service, const HttpRequest& req,
              HttpResponse& res);

// relayAPI to the client's service, defaultService().
void handleAPI(ClientContext& ctx, const HttpRequest& req, HttpResponse& res);

}  // namespace vx
