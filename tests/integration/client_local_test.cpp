// The page's local control endpoints on a running client: dispatch, state, set, logout,
// openurl, quit and the report check of the browser window.
#include <thread>

#include <gtest/gtest.h>

#include "client/base/data_dir.h"
#include "platform/fs/fs.h"
#include "tests/integration/client_harness.h"

namespace vx::test {
namespace {

using nlohmann::json;

// Every test in this fixture works against a client started with its page already loaded, so each
// request can carry the page's secret.
class ClientLocal : public ::testing::Test {
 protected:
  // An assertion failing in SetUp skips the test body and prints the client's log text, so a start
  // that fails does not show up as a string of unrelated errors.
  void SetUp() override { ASSERT_TRUE(h.startWithPage()) << h.logText(); }
  ClientHarness h;
};

TEST_F(ClientLocal, UnknownNamesGetThePlainNotFound) {
  // Names are matched exactly and with case: a capital letter, a trailing slash, the bare prefix,
  // a deeper path and a percent-encoded space each get the same plain 404 body and type as an
  // unknown route.
  for (const char* target : {"/local/State", "/local/state/", "/local/nope", "/local/",
                             "/local/hb/x", "/local/state%20"}) {
    Reply r = h.get(target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.body, "404 page not found\n") << target;
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8") << target;
  }
  // A query string is not part of the name, so this request still reaches the state endpoint.
  EXPECT_EQ(h.get("/local/state?x=1").status, 200);
}

TEST_F(ClientLocal, FreshStateOfASignedOutUser) {
  Reply r = h.get("/local/state");
  ASSERT_EQ(r.status, 200);
  json reply = json::parse(r.body);
  ASSERT_TRUE(reply["admin"].is_boolean());
  // The admin flag is not fixed by the test, so it is read from the reply and put into the
  // expected text; every other byte is compared, which pins the key order and the trailing
  // newline.
  std::string admin = reply["admin"].get<bool>() ? "true" : "false";
  EXPECT_EQ(r.body, "{\"admin\":" + admin +
                        ",\"connected\":false,\"custom\":null,\"email\":\"\",\"intro_seen\":false,"
                        "\"logged_in\":false,\"selected\":null,\"version\":\"1.4.3\","
                        "\"welcome\":false}\n");
}

TEST_F(ClientLocal, SetAppliesPresentKeysAndSavesEvenWhenNothingChanged) {
  // The state file is deleted first, so its return shows that even an empty set writes it.
  removeFile(h.stateFile());
  EXPECT_EQ(h.get("/local/set").body, "{\"ok\":true}\n");  // GET with no body
  EXPECT_TRUE(fileExists(h.stateFile()));

  json many = json::array();
  // Thirty-one entries are sent and thirty come back, ending at n29, so the list is cut to its
  // first thirty.
  for (int i = 0; i < 31; ++i)
    many.push_back(
        {{"name", std::string("n").append(std::to_string(i))}, {"p", "10.0.0.1"}, {"s", ""}});
  EXPECT_EQ(
      h.local("set", json{{"custom", many}, {"selected", {"a", "b"}}, {"intro_seen", true}}.dump()),
      json({{"ok", true}}));
  json st = h.local("state");
  EXPECT_EQ(st["custom"].size(), 30u);
  EXPECT_EQ(st["custom"][29]["name"], "n29");
  EXPECT_EQ(st["selected"], json({"a", "b"}));
  EXPECT_EQ(h.stateJson()["custom"].size(), 30u);

  // The steps run in order and each check sees the state left by the ones before it; every step is
  // answered ok whether or not anything was applied.
  struct Step {
    std::string body;
    std::function<void(const json&)> check;
  } steps[] = {
      {R"({"custom":null})", [](const json& s) { EXPECT_EQ(s["custom"].size(), 30u); }},
      {R"({"selected":"x"})",
       [](const json& s) {
         // A string where a list is expected is ignored, so the list from the earlier set stays.
         EXPECT_EQ(s["selected"], json({"a", "b"}));
       }},
      {R"({"intro_seen":"yes","welcome":true})",
       [](const json& s) {
         // A string for a boolean is ignored and intro_seen keeps its earlier true, while welcome
         // in the same body is still applied.
         EXPECT_EQ(s["intro_seen"], true);
         EXPECT_EQ(s["welcome"], true);
       }},
      {R"({"welcome":false,"intro_seen":"no"})",
       [](const json& s) {
         EXPECT_EQ(s["welcome"], false);
         // The false for welcome is applied and the string "no" is ignored, so intro_seen stays
         // true.
         EXPECT_EQ(s["intro_seen"], true);
       }},
      {R"({"custom":[]} trailing text is ignored)",
       [](const json& s) { EXPECT_EQ(s["custom"], json::array()); }},
      {R"({"selected":[1,"b",null]})",
       [](const json& s) {
         // List items that are not strings become empty strings in their own places; the list is
         // not rejected as a whole.
         EXPECT_EQ(s["selected"], json({"", "b", ""}));
       }},
      {"not json", [](const json& s) { EXPECT_EQ(s["custom"], json::array()); }},
      // More than 64 KiB: the cut body does not decode, so nothing changes.
      {R"({"intro_seen":false,"pad":")" + std::string(70000, 'x') + "\"}",
       [](const json& s) { EXPECT_EQ(s["intro_seen"], true); }},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(h.local("set", step.body), json({{"ok", true}})) << step.body.substr(0, 60);
    step.check(h.local("state"));
  }
  // The saved file agrees with the last state: the empty list from the trailing-text step was
  // written out.
  EXPECT_EQ(h.stateJson()["custom"], json::array());
}

TEST_F(ClientLocal, LogoutClearsTheAccountAndSaves) {
  // Welcome is set first so that the reset is visible, and the file is removed so that the write
  // is visible.
  h.local("set", R"({"welcome":true})");
  removeFile(h.stateFile());
  EXPECT_EQ(h.local("logout"), json({{"ok", true}}));
  EXPECT_TRUE(fileExists(h.stateFile()));
  json st = h.local("state");
  EXPECT_EQ(st["welcome"], false);
  EXPECT_EQ(st["logged_in"], false);
  EXPECT_EQ(st["email"], "");
  // A second logout, with nobody signed in, is still answered ok.
  EXPECT_EQ(h.local("logout"), json({{"ok", true}}));
}

TEST_F(ClientLocal, OpenUrlAllowsHttpsAndLoopbackHttpOnly) {
  struct Case {
    std::string body;
    bool ok;
    std::string opened;  // the normalised address handed to the default browser
  } cases[] = {
      {R"({"url":"HTTPS://127.0.0.1/Pay?x=1"})", true, "https://127.0.0.1/Pay?x=1"},
      {R"({"url":"http://localhost:8080/a b"})", true, "http://localhost:8080/a%20b"},
      {R"({"url":"http://127.0.0.1"})", true, "http://127.0.0.1"},
      {R"({"url":"https://[2001:db8::1]/path?q=1#f"})", true, "https://[2001:db8::1]/path?q=1#f"},
      {R"({"url":"https://[::1]:8443/x"})", true, "https://[::1]:8443/x"},
      {R"({"url":"http://192.168.1.1/"})", false, ""},
      {R"({"url":"http://LOCALHOST/"})", false, ""},
      {R"({"url":"http://localhost@192.168.1.1/"})", false, ""},
      {R"({"url":"http://[::1]:80/"})", false, ""},
      {R"({"url":"file:///etc/passwd"})", false, ""},
      {R"({"url":"ftp://127.0.0.1/"})", false, ""},
      {R"({"url":"javascript:void 0"})", false, ""},
      {R"({"url":""})", false, ""},
      {R"({"url":5})", false, ""},
      {R"({})", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    // The count is taken before the request, so that only a call made by this case is looked at.
    std::size_t before = h.browserCalls().size();
    Reply r = h.post("/local/openurl", c.body);
    EXPECT_EQ(r.body, c.ok ? "{\"ok\":true}\n" : "{\"ok\":false}\n") << c.body;
    // Where the default browser cannot be seen, only the reply is checked.
    if (!defaultBrowserRecorded()) continue;
    if (c.ok) {
      // The opening is not finished when the reply comes, so the test waits up to 10 s for a new
      // call and then compares its whole argument list with the normalised address.
      ASSERT_TRUE(
          eventually([&] { return h.browserCalls().size() > before; }, std::chrono::seconds(10)))
          << c.body;
      EXPECT_EQ(h.browserCalls()[before], std::vector<std::string>{c.opened});
    } else {
      // A refusal cannot be shown by waiting forever, so a pause of 100 ms stands in for it before
      // the count is checked.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_EQ(h.browserCalls().size(), before) << c.body;
    }
  }
}

TEST_F(ClientLocal, QuitRepliesThenEndsAboutTwoHundredMillisecondsLater) {
  Reply r = h.get("/local/quit");
  auto replied = std::chrono::steady_clock::now();
  EXPECT_EQ(r.body, "{\"ok\":true}\n");
  // The reply is sent first and the exit follows: the exit code must be 0, and it must come no
  // sooner than 100 ms and no later than 3 s after the reply.
  std::optional<int> code = h.client.wait(std::chrono::seconds(10));
  auto took = std::chrono::steady_clock::now() - replied;
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_GE(took, std::chrono::milliseconds(100));
  EXPECT_LT(took, std::chrono::milliseconds(3000));
  EXPECT_NE(h.logText().find(" shutdown\n"), std::string::npos);
}

// Without the page, the window is launched with exactly these seven arguments in this order, and
// its profile folder is "window" under the data folder.
TEST(ClientWindow, AppWindowGetsTheSevenArgumentsInOrder) {
  ClientHarness h;
  ASSERT_TRUE(h.start());
  std::vector<std::string> expected = {"--app=" + h.address,
                                       "--window-size=470,880",
                                       "--user-data-dir=" + joinPath(h.dataDir(), "window"),
                                       "--no-first-run",
                                       "--no-default-browser-check",
                                       "--disable-features=Translate",
                                       "--lang=fa"};
  EXPECT_EQ(h.appArgs, expected);
  EXPECT_EQ(h.address, "http://127.0.0.1:" + std::to_string(h.port) + "/?k=" + h.token);
  // The launch token is 32 characters; the start line shows the port and the admin flag, but the
  // token never appears anywhere in the log.
  EXPECT_EQ(h.token.size(), 32u);
  std::string log = h.logText();
  EXPECT_NE(log.find("start v1.4.3 port=" + std::to_string(h.port) + " admin="), std::string::npos);
  EXPECT_NE(log.find("webview2 unavailable"), std::string::npos);
  EXPECT_EQ(log.find(h.token), std::string::npos);  // the launch address is never logged
}

// At 19 s only one call has been recorded. A second call, with the launch address, must come
// within the next 5 s, and a further second must add none; the log line must also appear exactly
// once, since its first and last positions match.
TEST(ClientWindow, WindowThatNeverReportsOpensTheDefaultBrowserOnce) {
  if (!defaultBrowserRecorded()) GTEST_SKIP() << "the default browser is not observable here";
  ClientHarness h;
  ASSERT_TRUE(h.start());
  std::this_thread::sleep_for(std::chrono::seconds(19));
  EXPECT_EQ(h.browserCalls().size(), 1u);
  ASSERT_TRUE(eventually([&] { return h.browserCalls().size() >= 2; }, std::chrono::seconds(5)));
  EXPECT_EQ(h.browserCalls()[1], std::vector<std::string>{h.address});
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(h.browserCalls().size(), 2u);
  std::string log = h.logText();
  std::string line = "window did not report; opening default browser";
  EXPECT_NE(log.find(line), std::string::npos);
  EXPECT_EQ(log.find(line), log.rfind(line));
}

}  // namespace
}  // namespace vx::test
