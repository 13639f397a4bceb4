#include "client/local/local_endpoints.h"

#include <future>

#include <gtest/gtest.h>

#include "client/context/context.h"
#include "tests/support/context_support.h"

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
      {"https://[2001:db8::1]/path?q=1#f", "https://[2001:db8::1]/path?q=1#f"},
      {"https://[::1]:8443/x", "https://[::1]:8443/x"},
      {"https://[2001:db8::1]/p?q", "https://[2001:db8::1]/p?q"},
      {"https://u@[::ffff:1.2.3.4]", "https://u@[::ffff:1.2.3.4]"},
      {"https://[2001:DB8::1]:443?q#f", "https://[2001:DB8::1]:443?q#f"},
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
      EXPECT_FALSE(got.has_value()) << c.raw << " -> " << got.value_or("");
    }
  }
}

// A connect holds stateMu for seconds; a heartbeat arriving meanwhile must count at once and not
// wait for the lock, or the watchdog would find it stale right after the connect.
TEST(Heartbeat, CountsWhileStateMuIsHeld) {
  ClientContext ctx;
  ctx.lastHeartbeat = std::chrono::steady_clock::time_point{};
  MutexLock lock(ctx.stateMu);
  auto before = std::chrono::steady_clock::now();
  std::future<std::string> reply = std::async(std::launch::async, [&ctx] {
    HttpResponse res;
    handleHeartbeat(ctx, HttpRequest{}, res);
    return res.body;
  });
  // Without the lock the wait is over at once; a heartbeat that needs it never returns here.
  ASSERT_EQ(reply.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(reply.get(), "{\"ok\":true}\n");
  EXPECT_TRUE(ctx.heartbeatSeen.load());
  EXPECT_GE(ctx.lastHeartbeat.load(), before);
}

// The state's quick form runs on the server's own thread: while a connect holds stateMu it must
// decline at once, leaving the reply untouched, and otherwise answer exactly as the full one.
TEST(State, QuickFormDeclinesWhileStateMuIsHeldElseAnswersAsTheFullOne) {
  ClientContext ctx;
  {
    MutexLock lock(ctx.stateMu);
    test::stateOf(ctx).Email = "a@example.com";
    test::stateOf(ctx).Selected = std::vector<std::string>{"one"};
  }
  HttpResponse full, quick;
  handleState(ctx, HttpRequest{}, full);
  ASSERT_TRUE(tryHandleState(ctx, HttpRequest{}, quick));
  EXPECT_EQ(quick.status, full.status);
  EXPECT_EQ(quick.headers, full.headers);
  EXPECT_EQ(quick.body, full.body);
  EXPECT_NE(full.body.find("\"email\":\"a@example.com\""), std::string::npos) << full.body;

  MutexLock lock(ctx.stateMu);
  std::future<std::pair<bool, HttpResponse>> held = std::async(std::launch::async, [&ctx] {
    HttpResponse res;
    bool answered = tryHandleState(ctx, HttpRequest{}, res);
    return std::make_pair(answered, res);
  });
  ASSERT_EQ(held.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto [answered, res] = held.get();
  EXPECT_FALSE(answered);
  EXPECT_TRUE(res.body.empty() && res.headers.empty());
  EXPECT_EQ(res.status, 200);
}

}  // namespace
}  // namespace vx
