/*
 * Tests the page-facing helpers: allowedUrl's scheme and host filter with its normalisation,
 * canonicalIPv4, usableServers, and decodeBody's first-value rule. A last test checks that a
 * heartbeat sent through handleLocal does not wait for stateMu. It holds that lock on the test
 * thread while the request runs on another thread. Each table test runs its cases in order and
 * prints the input on a mismatch.
 */
#include "client/dns/local_endpoints.h"

#include <future>

#include <gtest/gtest.h>

#include "client/core/state.h"
#include "client/dns/connect.h"

namespace vx {
namespace {

TEST(AllowedUrl, HttpsAnywhereHttpOnlyToTheLoopbackNames) {
  struct Case {
    const char* raw;
    const char* want;  // nullptr: refused
  } cases[] = {
      {"https://pay.example/x?y=1#z", "https://pay.example/x?y=1#z"},
      {"HTTPS://Pay.Example/", "https://Pay.Example/"},
      {"hTTp://127.0.0.1:8080/a", "http://127.0.0.1:8080/a"},
      {"http://localhost", "http://localhost"},
      {"http://user@localhost/", "http://user@localhost/"},
      {"https://example.com/a b/\xd8\xa7", "https://example.com/a%20b/%D8%A7"},
      {"https://example.com/?q=\"<x>\"", "https://example.com/?q=%22%3Cx%3E%22"},
      {"http://localhost:/", "http://localhost:/"},
      {"http://10.0.0.1/", nullptr},
      {"http://127.0.0.2/", nullptr},
      {"http://localhost.evil/", nullptr},
      {"http://Localhost/", nullptr},
      {"http://localhost@10.0.0.1/", nullptr},
      {"http://[::1]/", nullptr},
      {"http://127.0.0.1:80x/", nullptr},
      {"https://exa mple.com/", nullptr},
      {"https://example.com/\n", nullptr},
      {"file:///C:/Windows", nullptr},
      {"ftp://127.0.0.1/", nullptr},
      {"mailto:a@b", nullptr},
      {"//example.com/", nullptr},
      {"/local/quit", nullptr},
      {"", nullptr},
      {"1https://x/", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> got = allowedUrl(c.raw);
    if (c.want) {
      EXPECT_EQ(got.value_or("<refused>"), c.want) << c.raw;
    } else {
      // The returned address is printed after the arrow, so a wrongly accepted input shows its
      // normalised form.
      EXPECT_FALSE(got.has_value()) << c.raw << " -> " << got.value_or("");
    }
  }
}

TEST(CanonicalIPv4, DottedQuadsAndMappedFormsOnly) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"1.1.1.1", "1.1.1.1"},
      {"255.255.255.255", "255.255.255.255"},
      {"0.0.0.0", "0.0.0.0"},
      {"::ffff:1.2.3.4", "1.2.3.4"},
      {"::FFFF:0102:0304", "1.2.3.4"},
      {"0:0:0:0:0:ffff:a01:203", "10.1.2.3"},
      {"01.1.1.1", nullptr},
      {"256.1.1.1", nullptr},
      {"1.1.1", nullptr},
      {"1.1.1.1.", nullptr},
      {" 1.1.1.1", nullptr},
      {"2001:db8::1", nullptr},
      {"::1", nullptr},
      {"::ffff:1.2.3.4%eth0", nullptr},
      {"::ffff::1.2.3.4", nullptr},
      {"1:2:3:4:5:6:7:8:9", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> got = canonicalIPv4(c.text);
    EXPECT_EQ(got.value_or("<none>"), c.want ? c.want : "<none>") << c.text;
  }
}

TEST(UsableServers, TrimsKeepsOrderAndDuplicates) {
  nlohmann::json in = {" 1.1.1.1\t", "2001:db8::1", 5, "8.8.8.8", "1.1.1.1", "bad"};
  EXPECT_EQ(usableServers(in), (std::vector<std::string>{"1.1.1.1", "8.8.8.8", "1.1.1.1"}));
  // A lone string instead of an array yields an empty list.
  EXPECT_TRUE(usableServers("1.1.1.1").empty());
}

TEST(DecodeBody, FirstValueOfTheReadPartOnly) {
  struct Case {
    std::string body;
    std::size_t limit;
    nlohmann::json want;
  } cases[] = {
      {R"({"a":1})", 100, {{"a", 1}}},
      {R"( {"a":1} {"b":2})", 100, {{"a", 1}}},
      {R"({"a":1}garbage)", 100, {{"a", 1}}},
      {R"({"a":1})", 6, nullptr},  // cut before the value ends
      {"", 100, nullptr},
      {"{nope", 100, nullptr},
      {"[1,2]", 100, {1, 2}},
  };
  for (const Case& c : cases) {
    HttpRequest req;
    req.body = c.body;
    // With limit 6 the seven-byte `{"a":1}` is read as `{"a":1`, an unfinished value, so null;
    // with limit 100 any text after the first value is ignored.
    EXPECT_EQ(decodeBody(req, c.limit), c.want) << c.body;
  }
}

// A connect holds stateMu for seconds; a heartbeat arriving meanwhile must count at once and not
// wait for the lock, or the watchdog would find it stale right after the connect.
TEST(Heartbeat, CountsWhileStateMuIsHeld) {
  // Resets the globals so the checks below can only pass through this test's heartbeat; a default
  // time_point is earlier than any now().
  lastHeartbeat = std::chrono::steady_clock::time_point{};
  heartbeatSeen = false;
  std::unique_lock lock(stateMu);
  // Taken after locking and before the request, so lastHeartbeat >= before proves the heartbeat
  // was recorded during this call.
  auto before = std::chrono::steady_clock::now();
  // std::launch::async forces a separate thread; a deferred task would never run concurrently with
  // the held lock.
  std::future<std::string> reply = std::async(std::launch::async, [] {
    HttpRequest req;
    req.method = "POST";
    req.path = req.target = "/local/hb";
    HttpResponse res;
    handleLocal(req, res);
    return res.body;
  });
  // Without the lock the wait is over at once; a heartbeat that needs it never returns here.
  ASSERT_EQ(reply.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(reply.get(), "{\"ok\":true}\n");
  EXPECT_TRUE(heartbeatSeen.load());
  EXPECT_GE(lastHeartbeat.load(), before);
}

}  // namespace
}  // namespace vx
