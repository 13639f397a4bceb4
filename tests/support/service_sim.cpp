/*
 * Reads the simulator's base address from VX_SERVICE_SIM and makes admin calls to it through
 * httpSend with a 10-second limit, recording a non-fatal test failure on any non-200 answer.
 */
#include "tests/support/service_sim.h"

#include <chrono>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/http/http_client.h"

namespace vx::test {

std::string serviceSim() { return getEnv("VX_SERVICE_SIM"); }

nlohmann::json simAdmin(const std::string& path, const std::optional<nlohmann::json>& body) {
  HttpClientRequest req{body ? "POST" : "GET", serviceSim() + path, {}, std::nullopt};
  if (body) req.body = body->dump();
  auto res = httpSend(req, std::chrono::seconds(10), 1 << 20);
  EXPECT_EQ(res.status, 200) << path << " " << res.body;
  return nlohmann::json::parse(res.body, nullptr, false);
}

}  // namespace vx::test
