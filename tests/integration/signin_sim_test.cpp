// A sign-in through the running client's relay against the service simulator, which
// run_with_sim.sh starts and names in VX_SERVICE_SIM before this process starts.
#include <chrono>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "client/base/base64.h"
#include "platform/fs/data_protection.h"
#include "tests/integration/client_harness.h"
#include "tests/support/service_sim.h"

namespace vx::test {
namespace {

using nlohmann::json;

// The simulator is reset and given one user. The login is sent with a mixed-case email, and the
// client must answer logged in without handing any token back to the page.
TEST(SignInThroughTheClient, StoresAProtectedTokenAndAnswersLoggedIn) {
  const std::string sim = serviceSim();
  ASSERT_FALSE(sim.empty()) << "run through run_with_sim.sh";
  simAdmin("/admin/reset", json::object());
  simAdmin("/admin/user",
           json{{"email", "player@example.com"}, {"password", "password123"}, {"vip_days", 30}});

  ClientHarness h(sim);
  ASSERT_TRUE(h.startWithPage()) << h.logText();

  Reply login =
      h.post("/api/auth/login", R"({"email":"Player@Example.com","password":"password123"})");
  ASSERT_EQ(login.status, 200);
  json answer = json::parse(login.body, nullptr, false);
  EXPECT_EQ(answer["_status"], 200) << login.body;
  EXPECT_EQ(answer["logged_in"], true) << login.body;
  EXPECT_FALSE(answer.contains("token")) << login.body;

  // The token now rides on the client's own requests, never through the page.
  json me = json::parse(h.get("/api/me").body, nullptr, false);
  EXPECT_EQ(me["_status"], 200) << me.dump();
  // The token is taken from the Bearer header on the last request the simulator recorded, which is
  // the client's call for /api/me.
  json requests = simAdmin("/admin/requests")["requests"];
  ASSERT_FALSE(requests.empty());
  std::string bearer = requests.back()["headers"].value("authorization", "");
  ASSERT_EQ(bearer.rfind("Bearer ", 0), 0u) << requests.back().dump();
  std::string token = bearer.substr(7);

  json local = h.local("state");
  EXPECT_EQ(local["logged_in"], true);
  // The state gives the email in lower case, although the login used capitals.
  EXPECT_EQ(local["email"], "player@example.com");

  // The state file must not contain the token in plain text; tok_enc holds a protected blob in
  // base64, and unprotecting it gives back the same token.
  std::string file = slurp(h.stateFile());
  EXPECT_EQ(file.find(token), std::string::npos) << file;
  json saved = json::parse(file, nullptr, false);
  ASSERT_TRUE(saved.contains("tok_enc")) << file;
  std::optional<std::string> blob = base64Decode(saved["tok_enc"].get<std::string>());
  ASSERT_TRUE(blob.has_value());
  Result<std::string> opened = unprotect(*blob);
  ASSERT_TRUE(opened.ok()) << opened.error;
  EXPECT_EQ(opened.value, token);
}

}  // namespace
}  // namespace vx::test
