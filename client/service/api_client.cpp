/*
 * Builds one service request from an endpoint, a path, an optional body and a token, then sends it
 * through httpSend with the endpoint's timeout and the kApiMaxBody cap. apiCall only chooses the
 * content type and forwards to apiCallCT, so both share one header set and one result shape.
 */
#include "client/service/api_client.h"

#include "client/base/common.h"
#include "client/service/device_id.h"
#include "platform/http/http_client.h"

namespace vx {

ServiceEndpoint defaultService() { return {apiBase(), kApiTimeout}; }

ApiResult apiCallCT(const ServiceEndpoint& service, const std::string& method,
                    const std::string& path, const std::optional<std::string>& body,
                    const std::string& token, const std::string& contentType) {
  HttpClientRequest req;
  req.method = method;
  req.url = service.base + path;
  req.body = body;
  req.headers = {
      {"Accept", "application/json"},
      {"User-Agent", std::string("Verdanox-Windows/") + kVersion},
      {"X-App-Platform", "windows"},
      {"X-Device-Id", deviceID()},
  };
  // The optional headers come after the four fixed ones.
  if (!contentType.empty()) req.headers.emplace_back("Content-Type", contentType);
  if (!token.empty()) req.headers.emplace_back("Authorization", "Bearer " + token);
  // Only the status and body are kept; response headers are dropped.
  HttpClientResponse res = httpSend(req, service.timeout, kApiMaxBody);
  return {res.status, std::move(res.body)};
}

ApiResult apiCall(const ServiceEndpoint& service, const std::string& method,
                  const std::string& path, const std::optional<std::string>& body,
                  const std::string& token) {
  // This checks whether a body is present, not whether it is empty, so an empty string still gets
  // the JSON type.
  return apiCallCT(service, method, path, body, token, body ? "application/json" : "");
}

}  // namespace vx
