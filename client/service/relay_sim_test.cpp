// The relay against the service simulator (tools/service-sim). run_with_sim.sh starts one
// around a run of these tests and names it in VX_SERVICE_SIM; without it they are skipped.
#include <mutex>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "client/base/data_dir.h"
#include "client/context/context.h"
#include "client/service/relay.h"
#include "platform/fs/fs.h"
#include "tests/support/context_support.h"
#include "tests/support/service_sim.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

using nlohmann::json;

using test::simAdmin;

// Each test runs relayAPI against the running simulator. AppData points at a temporary directory,
// so the state file the relay saves stays inside it.
class SimRelay : public ::testing::Test {
 protected:
  ClientContext ctx;

  void SetUp() override {
    // Skips rather than fails when no simulator is named, then resets it so earlier tests leave
    // nothing behind.
    if (test::serviceSim().empty()) GTEST_SKIP() << "needs the simulator: run_with_sim.sh";
    simAdmin("/admin/reset", json::object());
  }

  // Builds the request as a server would: the path is the target before '?' (not percent-decoded),
  // and the query is what follows.
  json call(const std::string& method, const std::string& target, const json& body,
            const std::string& type = "application/json", const std::string& raw = "") {
    HttpRequest req;
    req.method = method;
    req.target = target;
    req.path = target.substr(0, target.find('?'));
    if (target.find('?') != std::string::npos) req.query = target.substr(target.find('?') + 1);
    req.headers = {{"Content-Type", type}};
    // A GET sends no body unless raw is given; other methods send the JSON text, or raw bytes when
    // given, as for receipts.
    req.body = raw.empty() && method != "GET" ? body.dump() : raw;
    HttpResponse res;
    relayAPI(ctx, {test::serviceSim(), kApiTimeout}, req, res);
    // With exceptions off, text that is not JSON parses to a discarded value rather than throwing,
    // so the checks that follow fail instead.
    return json::parse(res.body, nullptr, false);
  }

  // Copies the state under its lock so each check sees a consistent snapshot.
  State current() {
    MutexLock lock(ctx.stateMu);
    return test::stateOf(ctx);
  }

  test::TempDir dir_;
  test::ScopedEnv appData_{"AppData", dir_.path()};
};

TEST_F(SimRelay, EmailSignUpAndSignInKeepAProtectedSession) {
  json reg = call("POST", "/api/auth/register",
                  {{"email", "Gamer@Example.com"}, {"password", "password123"}});
  // Registration is one of the proof-of-work paths, so this also exercises solving the simulator's
  // real challenge.
  ASSERT_EQ(reg["_status"], 201) << reg.dump();
  std::string code = simAdmin("/admin/codes")["email:gamer@example.com"]["code"];

  json verified =
      call("POST", "/api/auth/verify", {{"email", "gamer@example.com"}, {"code", code}});
  EXPECT_EQ(verified["_status"], 200) << verified.dump();
  EXPECT_EQ(verified["logged_in"], true);
  EXPECT_FALSE(verified.contains("token"));
  State st = current();
  EXPECT_FALSE(st.Token.empty());
  EXPECT_EQ(st.Email, "gamer@example.com");
  // Welcome is set because the session came from /api/auth/verify.
  EXPECT_TRUE(st.Welcome);
  std::string saved = test::slurp(joinPath(dataDir(), "state.json"));
  // The saved file holds the token only in its "tok_enc" form, never as plain text.
  EXPECT_NE(saved.find("tok_enc"), std::string::npos);
  EXPECT_EQ(saved.find(st.Token), std::string::npos);

  json me = call("GET", "/api/me", json());
  EXPECT_EQ(me["_status"], 200);
  EXPECT_EQ(me["vip"], true);
  EXPECT_EQ(me["days_left"], 1);

  // A fresh sign-in with the proof of work at the simulator's difficulty.
  {
    MutexLock lock(ctx.stateMu);
    // Clearing the whole state removes the token and Welcome before the fresh login.
    test::stateOf(ctx) = State{};
  }
  // The query is forwarded, while the proof-of-work match uses the path without it.
  json login = call("POST", "/api/auth/login?from=page",
                    {{"email", "gamer@example.com"}, {"password", "password123"}});
  EXPECT_EQ(login["_status"], 200) << login.dump();
  EXPECT_EQ(login["logged_in"], true);
  EXPECT_FALSE(current().Token.empty());
  // Login never sets Welcome, and the reset above cleared it.
  EXPECT_FALSE(current().Welcome);
  json wrong = call("POST", "/api/auth/login", {{"email", "gamer@example.com"}, {"password", "x"}});
  // A refused login passes the service's 400 and error through unchanged.
  EXPECT_EQ(wrong["_status"], 400);
  EXPECT_EQ(wrong["error"], "bad_credentials");
}

TEST_F(SimRelay, PhoneSignInAndSessionDrop) {
  json sent = call("POST", "/api/auth/phone/send", {{"phone", "0912 345 6789"}});
  ASSERT_EQ(sent["_status"], 200) << sent.dump();
  EXPECT_EQ(sent["retry_after"], 120);
  std::string code = simAdmin("/admin/codes")["phone:09123456789"]["code"];
  json v = call("POST", "/api/auth/phone/verify", {{"phone", "09123456789"}, {"code", code}});
  EXPECT_EQ(v["logged_in"], true);
  EXPECT_EQ(current().Email, "09123456789");
  // Welcome on /api/auth/phone/verify needs a boolean true "new" in the answer.
  EXPECT_TRUE(current().Welcome) << "a new account by phone";

  // The forced 401 is on a path outside "/api/me", so the session survives it.
  simAdmin("/admin/rule",
           json{{"path", "/api/seller/me"}, {"status", 401}, {"body", {{"error", "x"}}}});
  EXPECT_EQ(call("GET", "/api/seller/me", json())["_status"], 401);
  EXPECT_FALSE(current().Token.empty());
  // The 401 on /api/me clears the token but keeps Email, since only the token is dropped.
  simAdmin("/admin/rule", json{{"path", "/api/me"}, {"status", 401}, {"body", {{"error", "x"}}}});
  EXPECT_EQ(call("GET", "/api/me", json())["_status"], 401);
  EXPECT_TRUE(current().Token.empty());
  EXPECT_EQ(current().Email, "09123456789");
}

TEST_F(SimRelay, ReceiptUploadAndForcedUpdate) {
  call("POST", "/api/auth/phone/send", {{"phone", "09120001122"}});
  std::string code = simAdmin("/admin/codes")["phone:09120001122"]["code"];
  call("POST", "/api/auth/phone/verify", {{"phone", "09120001122"}, {"code", code}});
  json order = call("POST", "/api/c2c/order", {{"sku", "pro_30"}});
  ASSERT_EQ(order["_status"], 200) << order.dump();
  std::string path = "/api/c2c/order/" + std::to_string(order["id"].get<long long>()) + "/receipt";
  // 300,000 bytes is well under the 6,291,456-byte limit and goes out raw as image/jpeg.
  json up = call("POST", path, json(), "image/jpeg", std::string(300'000, '\xff'));
  EXPECT_EQ(up["_status"], 200) << up.dump();
  // Dropping the 8 characters of "/receipt" gives the order's own path.
  EXPECT_EQ(call("GET", path.substr(0, path.size() - 8), json())["status"], "review");

  simAdmin("/admin/config", json{{"min_version", "9.0.0"}});
  json forced = call("GET", "/api/app/config", json());
  // The relay passes the config answer's 426 status and its fields through unchanged.
  EXPECT_EQ(forced["_status"], 426);
  EXPECT_TRUE(forced.contains("url"));
}

}  // namespace
}  // namespace vx
