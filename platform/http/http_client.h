#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Outgoing HTTP(S) requests through one shared client per process (Windows: WinHTTP; POSIX:
// our own HTTP/1.1 transport over Boost.Beast and OpenSSL, one connection per exchange). The
// client keeps no cookies, takes a proxy from HTTP_PROXY / HTTPS_PROXY / NO_PROXY (never for
// loopback hosts), verifies TLS against the system's trust store, uses HTTP/2 where offered
// (Windows), decompresses transparently (POSIX: gzip and deflate) and follows at most 10
// redirects, never from https to http, and without Authorization once a redirect leaves the
// request's origin.
namespace vx {

struct HttpClientRequest {
  std::string method;  // passed through unchanged; must be an HTTP token
  std::string url;     // absolute http:// or https:// URL
  // Sent in this order, one value each. The transport adds only Host, Content-Length and
  // Accept-Encoding.
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;  // nullopt or empty: no body
};

struct HttpClientResponse {
  int status = -1;   // status of the final response; -1 when no response head arrived
  std::string body;  // at most maxBody bytes; partial when reading failed or timed out
};

// Sends req and reads the answer. timeout bounds the whole exchange, redirects and body
// included. A response body longer than maxBody is cut there and the rest dropped. Never
// fails otherwise: any failure before a response head (bad method or URL, name resolution,
// connection, TLS, time-out, too many or refused redirects) gives status -1 and an empty body.
HttpClientResponse httpSend(const HttpClientRequest& req, std::chrono::milliseconds timeout,
                            std::size_t maxBody);

// True when method is a non-empty HTTP token (RFC 9110 tchar only).
bool validHttpMethod(const std::string& method);

// True when every header name is a token and no value holds a control character other than
// tab, so that no value can end the header line early.
bool validHttpHeaders(const std::vector<std::pair<std::string, std::string>>& headers);

// url as it goes on the request line: nullopt when it holds a control character; spaces,
// the characters " < > \ ^ ` { | } and bytes from 0x80 up are percent-encoded.
std::optional<std::string> wireUrl(const std::string& url);

// The proxy that the environment names for url ("" for none), the way Go's
// ProxyFromEnvironment picks it: HTTPS_PROXY for https, HTTP_PROXY for http (upper case first,
// then lower case), none for localhost, loopback addresses and hosts that NO_PROXY matches.
// A proxy without a scheme gets "http://".
std::string proxyFromEnv(const std::string& url);

}  // namespace vx
