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

// Sends method to apiBase() + path (plain concatenation) with the headers Accept,
// User-Agent, X-App-Platform, X-Device-Id, then Content-Type when contentType is not empty and
// Authorization "Bearer <token>" when token is not empty. A present, non-empty body is sent
// as is. Never fails: every failure to get a response gives status -1 and an empty body, a
// time-out or loss during the body keeps what arrived; 25 s bound the whole exchange.
ApiResult apiCallCT(const std::string& method, const std::string& path,
                    const std::optional<std::string>& body, const std::string& token,
                    const std::string& contentType);

// apiCallCT with the content type "application/json" whenever a body buffer is passed, even
// an empty one, and none when body is nullopt.
ApiResult apiCall(const std::string& method, const std::string& path,
                  const std::optional<std::string>& body, const std::string& token);

// apiCallCT against another base URL; apiCallCT is this with apiBase().
ApiResult apiCallAt(const std::string& base, const std::string& method, const std::string& path,
                    const std::optional<std::string>& body, const std::string& token,
                    const std::string& contentType);

}  // namespace vx
