#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "platform/http/http_client.h"

// The parts of httpSend below its public contract: one exchange on the platform's transport,
// and the redirect rules that httpSend applies between exchanges.
namespace vx {

using HttpDeadline = std::chrono::steady_clock::time_point;

// One response, redirects not followed.
struct HttpHop {
  int status = -1;       // -1 when no response head arrived
  std::string body;      // at most maxBody bytes; partial when reading failed or timed out
  std::string location;  // the Location header's value as sent, "" when absent
};

// Sends req (already checked: method, headers and a wire-ready absolute URL) once, without
// following redirects, and reads the answer until deadline.
HttpHop httpExchange(const HttpClientRequest& req, HttpDeadline deadline, std::size_t maxBody);

using HttpExchangeFn = std::function<HttpHop(const HttpClientRequest&, HttpDeadline, std::size_t)>;

// httpSend over exchange: checks the request, then follows at most 10 redirects (301, 302,
// 303, 307 and 308 with a Location) under one deadline. A redirect from https to http, to a
// scheme other than these two, or to a Location that does not resolve ends the request as a
// failure (-1). Authorization is dropped for good once a redirect leaves the origin (scheme,
// host and port) it was sent to. 303, and 301/302 after a POST, continue as a GET without
// the body or its Content-Type; the other redirects repeat the method and body.
HttpClientResponse sendFollowingRedirects(HttpClientRequest req, std::chrono::milliseconds timeout,
                                          std::size_t maxBody, const HttpExchangeFn& exchange);

}  // namespace vx
