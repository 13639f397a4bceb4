#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vx::test {

// The service simulator's base address, which run_with_sim.sh puts in VX_SERVICE_SIM; "" when
// the test was not started that way.
std::string serviceSim();

// An admin call to the simulator, outside the client's own request path: GET without a body,
// POST with one. Records a test failure unless the simulator answers 200; returns its JSON
// (discarded when the answer is not JSON).
nlohmann::json simAdmin(const std::string& path,
                        const std::optional<nlohmann::json>& body = std::nullopt);

}  // namespace vx::test
