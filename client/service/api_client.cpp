#include "client/service/api_client.h"

#include "client/core/common.h"
#include "client/service/device_id.h"
#include "platform/http_client.h"

namespace vx {

ApiResult apiCallAt(const std::string& base, const std::string& method, const std::string& path,
                    const std::optional<std::string>& body, const std::string& token,
                    const std::string& contentType) {
  HttpClientRequest req;
  req.method = method;
  req.url = base + path;
  req.body = body;
  req.headers = {
      {"Accept", "application/json"},
      {"User-Agent", std::string("Verdanox-Windows/") + kVersion},
      {"X-App-Platform", "windows"},
      {"X-Device-Id", deviceID()},
  };
  if (!contentType.empty()) req.headers.emplace_back("Content-Type", contentType);
  if (!token.empty()) req.headers.emplace_back("Authorization", "Bearer " + token);
  HttpClientResponse res = httpSend(req, kApiTimeout, kApiMaxBody);
  return {res.status, std::move(res.body)};
}

ApiResult apiCallCT(const std::string& method, const std::string& path,
                    const std::optional<std::string>& body, const std::string& token,
                    const std::string& contentType) {
  return apiCallAt(apiBase(), method, path, body, token, contentType);
}

ApiResult apiCall(const std::string& method, const std::string& path,
                  const std::optional<std::string>& body, const std::string& token) {
  return apiCallCT(method, path, body, token, body ? "application/json" : "");
}

}  // namespace vx
