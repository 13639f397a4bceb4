#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

// Requests to the remote service, with the client's identification headers and the session
// token. The body of the answer is handed back uninterpreted.
namespace vx {

inline constexpr std::chrono::seconds kApiTimeout{25};
inline constexpr std::size_t kApiMaxBody = 4'194'304;

struct ApiResult {
  int status = -1;   // the final response's HTTP status, -1 when no response was obtained
  std::string body;  // at most kApiMaxBody bytes, possibly partial
};

// Where service requests go and how long each may take.
struct ServiceEndpoint {
  std::string base;                   // each path is appended to it by plain concatenation
  std::chrono::milliseconds timeout;  // bounds a whole exchange, redirects and body included
};

// The service the client talks to: apiBase() and kApiTimeout.
ServiceEndpoint defaultService();

// Sends method to service.base + path (plain concatenation) with the headers Accept,
// User-Agent, X-App-Platform, X-Device-Id, then Content-Type when contentType is not empty and
// Authorization "Bearer <token>" when token is not empty. A present, non-empty body is sent
// as is. Never fails: every failure to get a response gives status -1 and an empty body, a
// time-out or loss during the body keeps what arrived; service.timeout bounds the exchange.
ApiResult apiCallCT(const ServiceEndpoint& service, const std::string& method,
                    const std::string& path, const std::optional<std::string>& body,
                    const std::string& token, const std::string& contentType);

// apiCallCT with the content type "application/json" whenever a body buffer is passed, even
// an empty one, and none when body is nullopt.
ApiResult apiCall(const ServiceEndpoint& service, const std::string& method,
                  const std::string& path, const std::optional<std::string>& body,
                  const std::string& token);

}  // namespace vx
