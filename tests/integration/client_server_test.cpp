// The loopback server of a running client: the guard, the page and its cookie, static files,
// JSON escaping and the header time-out.
#include <thread>

#include <gtest/gtest.h>

#include "tests/integration/client_harness.h"

namespace vx::test {
namespace {

// The security headers besides X-Content-Type-Options, which every refusal carries too.
const char* const kSecurityHeaders[] = {"Referrer-Policy", "Content-Security-Policy",
                                        "X-Frame-Options"};

// This fixture also starts the client with its page loaded.
class ClientServer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(h.startWithPage()) << h.logText(); }
  ClientHarness h;
};

TEST_F(ClientServer, GuardAdmitsOnlyTheLoopbackNamesWithTheServersPort) {
  std::string port = std::to_string(h.port);
  struct Case {
    std::string host;
    int status;
  } cases[] = {
      {"127.0.0.1:" + port, 200},
      {"localhost:" + port, 200},
      {"LOCALHOST:" + port, 403},
      {"127.0.0.1", 403},
      {"[::1]:" + port, 403},
      {"localhost", 403},
      {"127.0.0.1:" + port + "0", 403},
      {"evil.example:" + port, 403},
      {" 127.0.0.1:" + port + "x", 403},
  };
  for (const Case& c : cases) {
    Reply r = rawRequest(h.port, "GET", "/local/state", {{"Host", c.host}, {"X-VX", h.secret}});
    EXPECT_EQ(r.status, c.status) << c.host;
    // Referrer-Policy, Content-Security-Policy and X-Frame-Options appear only on admitted
    // replies, but nosniff is on every reply.
    for (const char* name : kSecurityHeaders) EXPECT_EQ(r.has(name), c.status == 200) << c.host;
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << c.host;
    if (c.status == 403) {
      EXPECT_EQ(r.body, "forbidden\n");
      EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
    }
  }
  // A request with no Host header at all is refused the same way.
  Reply noHost = rawRequest(h.port, "GET", "/local/state", {{"X-VX", h.secret}});
  EXPECT_EQ(noHost.status, 403);
}

TEST_F(ClientServer, SecurityHeadersHaveExactlyTheirValues) {
  Reply r = h.get("/local/state");
  ASSERT_EQ(r.status, 200);
  // Reading every value of the header shows that nosniff is sent exactly once.
  EXPECT_EQ(r.all("X-Content-Type-Options"), std::vector<std::string>{"nosniff"});
  EXPECT_EQ(r.header("Referrer-Policy"), "no-referrer");
  EXPECT_EQ(r.header("X-Frame-Options"), "DENY");
  std::string csp = r.header("Content-Security-Policy");
  // The length is checked as well as the text, so no extra directive can go unnoticed.
  EXPECT_EQ(csp.size(), 207u);
  EXPECT_EQ(csp,
            "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' "
            "'unsafe-inline'; img-src 'self' data:; font-src 'self'; connect-src 'self'; "
            "frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
  EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
}

// The secret's value is compared exactly: an upper-case copy or one extra character fails, while
// the header's name matches in any case. Fonts, the pictures and heartbeat.js need no secret, and
// a missing font gives 404 rather than 403. Encoded or plain dot segments after /fonts/ end in 404
// and never reach the state route.
TEST_F(ClientServer, SecretIsDemandedEverywhereButThePageFontsAndPictures) {
  std::string upper = h.secret;
  // Each char is cast to unsigned char before toupper, since a negative char value is undefined
  // for it.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string target;
    Headers extra;
    int status;
  } cases[] = {
      {"/fonts/vazirmatn_bold.ttf", {}, 200},
      {"/fonts/vazirmatn_regular.ttf", {}, 200},
      {"/fonts/vazirmatn_medium.ttf", {}, 200},
      {"/icon.png", {}, 200},
      {"/rex.png", {}, 200},
      {"/heartbeat.js", {}, 200},
      {"/fonts/missing.ttf", {}, 404},
      {"/index.html", {}, 403},
      {"/local/state", {}, 403},
      {"/local/state", {{"X-VX", upper}}, 403},
      {"/local/state", {{"X-VX", h.secret + "0"}}, 403},
      {"/local/state", {{"x-vx", h.secret}}, 200},
      {"/api/plans", {}, 403},
      {"/nothing", {}, 403},
      // The fonts' exemption must not carry a request to a guarded route.
      {"/fonts/../local/state", {}, 404},
      {"/fonts/%2e%2e/local/state", {}, 404},
      {"/fonts/..%2flocal/state", {}, 404},
  };
  for (const Case& c : cases) {
    // The Host is always right here, so only the target and the extra headers decide the status.
    Headers hs{{"Host", h.host()}};
    hs.insert(hs.end(), c.extra.begin(), c.extra.end());
    Reply r = rawRequest(h.port, "GET", c.target, hs);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.header("X-Frame-Options"), "DENY") << c.target;
  }
}

TEST_F(ClientServer, StaticFilesCarryTheirBytesAndTypes) {
  Reply font = h.get("/fonts/vazirmatn_bold.ttf", {}, false);
  ASSERT_EQ(font.status, 200);
  EXPECT_EQ(font.header("Content-Type"), "font/ttf");
  // Each static reply is compared byte for byte with its source file, and its content type is
  // checked.
  EXPECT_EQ(font.body, slurp(sourceDir() + "/node_modules/vazirmatn/fonts/ttf/Vazirmatn-Bold.ttf"));
  Reply icon = h.get("/icon.png", {}, false);
  EXPECT_EQ(icon.header("Content-Type"), "image/png");
  EXPECT_EQ(icon.body, slurp(sourceDir() + "/resources/icon.png"));
  // The heartbeat worker is served as it is written: it holds no secret to fill in.
  Reply worker = h.get("/heartbeat.js", {}, false);
  EXPECT_EQ(worker.header("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(worker.body, slurp(sourceDir() + "/client/ui/src/heartbeat_worker.js"));
  Reply byName = h.get("/index.html");
  // Asking for index.html by name redirects to the root rather than serving the page under a
  // second address.
  EXPECT_EQ(byName.status, 301);
  EXPECT_EQ(byName.header("Location"), "/");
  // A folder path and a bare prefix with no file are not found.
  EXPECT_EQ(h.get("/fonts/").status, 404);
  EXPECT_EQ(h.get("/api").status, 404);
}

struct PageCase {
  std::string target;
  Headers extra;
  int status;
};

// Asks for the page as each case says; an admitted one gets the page with this run's secret and
// the session cookie, which holds its own value, not the launch token.
void expectPage(ClientHarness& h, const std::vector<PageCase>& cases) {
  // The one Set-Cookie header an admitted load must carry: the session value, scoped to the whole
  // site, HttpOnly and SameSite=Strict.
  const std::string cookie = "vx=" + h.cookie + "; Path=/; HttpOnly; SameSite=Strict";
  for (const PageCase& c : cases) {
    Headers hs{{"Host", h.host()}};
    hs.insert(hs.end(), c.extra.begin(), c.extra.end());
    Reply r = rawRequest(h.port, "GET", c.target, hs);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.header("X-Frame-Options"), "DENY") << c.target;
    if (c.status != 200) {
      // A refused load must set no cookie.
      EXPECT_FALSE(r.has("Set-Cookie")) << c.target;
      continue;
    }
    EXPECT_EQ(r.all("Set-Cookie"), std::vector<std::string>{cookie}) << c.target;
    EXPECT_EQ(r.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
    // The page carries this run's secret in the form SECRET="…".
    EXPECT_NE(r.body.find("SECRET=\"" + h.secret + "\""), std::string::npos);
    EXPECT_EQ(r.body.find("__GMOSVK__"), std::string::npos);
  }
}

// Before the page has reported, the launch address opens it, and so does the cookie.
TEST(ClientPage, LaunchTokenOpensThePageOnlyUntilThePageReports) {
  // Before the first heartbeat the first k parameter decides: the token followed by a wrong value
  // opens the page, and a wrong value followed by the token does not. The parameter name is
  // matched with case, a token one character short fails, and the token does not work as the
  // cookie.
  ClientHarness h;
  ASSERT_TRUE(h.start()) << h.logText();
  ASSERT_TRUE(h.loadPage());
  // The cookie is 32 characters, like the token, but must differ from both the token and the
  // secret.
  ASSERT_EQ(h.cookie.size(), 32u);
  EXPECT_NE(h.cookie, h.token);
  EXPECT_NE(h.cookie, h.secret);
  expectPage(h, {
                    {"/?k=" + h.token, {}, 200},
                    {"/?k=" + h.token + "&k=wrong", {}, 200},
                    {"/?k=wrong", {{"Cookie", "vx=" + h.cookie}}, 200},
                    {"/?k=wrong&k=" + h.token, {}, 403},
                    {"/", {}, 403},
                    {"/?k=" + h.token.substr(1), {}, 403},
                    {"/?K=" + h.token, {}, 403},
                    {"/", {{"Cookie", "vx=" + h.token}}, 403},  // the token is not the cookie
                });
  // The first heartbeat ends the token's use; from then on only the cookie opens the page.
  ASSERT_EQ(h.local("hb"), nlohmann::json({{"ok", true}}));
  // From the first heartbeat on, an address found in a browser's files opens nothing.
  expectPage(h, {
                    {"/?k=" + h.token, {}, 403},
                    {"/?k=" + h.token, {{"Cookie", "vx=wrong"}}, 403},
                    {"/?k=wrong", {{"Cookie", "vx=" + h.cookie}}, 200},
                    {"/", {{"Cookie", "other=1; vx=" + h.cookie}}, 200},
                    {"/", {{"Cookie", "vx=\"" + h.cookie + "\""}}, 200},
                    {"/?k=" + h.token, {{"Cookie", "vx=" + h.cookie}}, 200},  // a reload
                    {"/", {{"Cookie", "vx=" + h.token}}, 403},
                    {"/", {{"Cookie", "vx=" + h.cookie.substr(1)}}, 403},
                });
}

TEST_F(ClientServer, JsonRepliesEscapeMarkupCharacters) {
  auto set = h.post("/local/set", R"({"custom":[{"name":"<b>&\u2028","p":"1.1.1.1","s":""}]})");
  ASSERT_EQ(set.status, 200);
  Reply r = h.get("/local/state");
  EXPECT_NE(r.body.find(R"("name":"\u003cb\u003e\u0026\u2028")"), std::string::npos) << r.body;
  EXPECT_EQ(r.body.find('<'), std::string::npos);
  EXPECT_EQ(r.body.back(), '\n');
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The search starts again one past each match, so overlapping occurrences are counted too.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Three requests are sent at once on one connection. The POST's Expect gets exactly one 100
// Continue, every request gets its own 200, the ping with no addresses answers an empty ms list,
// and Connection: close on the last one ends the exchange.
TEST_F(ClientServer, KeepAliveServesRequestsInTurnOnOneConnection) {
  std::string head = "Host: " + h.host() + "\r\nX-VX: " + h.secret + "\r\n";
  std::string body = R"({"ips":[]})";
  std::string out = rawExchange(
      h.port, "GET /local/state HTTP/1.1\r\n" + head + "\r\n" + "POST /local/ping HTTP/1.1\r\n" +
                  head + "Content-Length: " + std::to_string(body.size()) +
                  "\r\nExpect: 100-continue\r\n\r\n" + body + "GET /local/hb HTTP/1.1\r\n" + head +
                  "Connection: close\r\n\r\n");
  EXPECT_EQ(count(out, "HTTP/1.1 200 OK\r\n"), 3u) << out;
  EXPECT_EQ(count(out, "HTTP/1.1 100 Continue\r\n"), 1u);
  EXPECT_NE(out.find("{\"ms\":[]}\n"), std::string::npos);
  EXPECT_NE(out.find("{\"ok\":true}\n"), std::string::npos);
}

TEST_F(ClientServer, BrokenRequestsGetBadRequestAndTheConnectionCloses) {
  // A bad percent escape, a cut-off escape and a target without a leading slash each get 400.
  for (const char* target : {"/local/st%zzate", "/local/state%4", "local/state"}) {
    std::string out =
        rawExchange(h.port, std::string("GET ") + target + " HTTP/1.1\r\nHost: " + h.host() +
                                "\r\nX-VX: " + h.secret + "\r\n\r\n");
    EXPECT_TRUE(out.starts_with("HTTP/1.1 400 ")) << target << ": " << out;
  }
  // A broken request closes only its own connection; the next one is served.
  EXPECT_EQ(h.get("/local/state").status, 200);  // the server goes on serving
}

// The guard works on the head alone: with a 16 MB Content-Length and Expect, a wrong host or
// secret gets 403 with no 100 Continue, and the connection is closed without the body being waited
// for.
TEST_F(ClientServer, HeadIsGuardedBeforeAnyBodyIsReadOrContinueSent) {
  struct Case {
    std::string name, host, secret;
  } cases[] = {
      {"foreign host", "evil.example:" + std::to_string(h.port), h.secret},
      {"no secret", h.host(), "wrong"},
  };
  for (const Case& c : cases) {
    RawConnection conn(h.port);
    conn.send("POST /local/set HTTP/1.1\r\nHost: " + c.host + "\r\nX-VX: " + c.secret +
              "\r\nContent-Length: 16000000\r\nExpect: 100-continue\r\n\r\n");
    std::string out = conn.readUntil("", std::chrono::seconds(5));
    EXPECT_TRUE(out.starts_with("HTTP/1.1 403 ")) << c.name << ": " << out;
    EXPECT_EQ(out.find("100 Continue"), std::string::npos) << c.name;
    EXPECT_TRUE(conn.closed()) << c.name;
  }
}

// A page load with a Cookie field too long for the parser (the default browser sends every
// cookie of 127.0.0.1, whatever the port) is answered 431 and closed, not left hanging.
TEST_F(ClientServer, LongCookieHeadersStillGetThePageAndLongerOnesGet431) {
  // The prefix is counted inside the value, so the value is exactly c.value bytes. 65,533 bytes
  // still get the page and 65,534 get 431, as do 64 KiB and more; every connection ends closed.
  struct Case {
    std::size_t value;  // bytes of the field's value
    std::string status;
  } cases[] = {{20 * 1024, "200"}, {60 * 1024, "200"}, {65'533, "200"},
               {65'534, "431"},    {64 * 1024, "431"}, {120 * 1024, "431"}};
  for (const Case& c : cases) {
    RawConnection conn(h.port);
    std::string prefix = "vx=" + h.cookie + "; other=";
    conn.send("GET / HTTP/1.1\r\nHost: " + h.host() + "\r\nCookie: " + prefix +
              std::string(c.value - prefix.size(), 'c') + "\r\nConnection: close\r\n\r\n");
    std::string out = conn.readUntil("", std::chrono::seconds(5));
    EXPECT_TRUE(out.starts_with("HTTP/1.1 " + c.status)) << c.value << ": " << out.substr(0, 60);
    EXPECT_TRUE(conn.closed()) << c.value;
  }
}

TEST_F(ClientServer, BodyBeyondTheEndpointLimitIsLeftUnreadAndTheConnectionCloses) {
  std::string head = "Host: " + h.host() + "\r\nX-VX: " + h.secret + "\r\n";
  // 70,000 bytes is more than the heartbeat endpoint reads. The heartbeat is still answered 200,
  // but the connection then closes, so the pipelined state request is never answered.
  std::string body(70'000, ' ');
  std::string out =
      rawExchange(h.port, "POST /local/hb HTTP/1.1\r\n" + head +
                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body +
                              "GET /local/state HTTP/1.1\r\n" + head + "Connection: close\r\n\r\n");
  EXPECT_TRUE(out.starts_with("HTTP/1.1 200 OK")) << out.substr(0, 80);
  EXPECT_EQ(out.find("\"version\""), std::string::npos) << "the unread body's end was served";
}

TEST_F(ClientServer, SilentConnectionIsCutAfterTenSecondsWhileOthersAreServed) {
  // One connection stays silent while five other requests, 500 ms apart, must each be served. The
  // silent one must be closed between 9000 and 13000 of the returned duration's count.
  StalledRequest slow(h.port);
  auto start = std::chrono::steady_clock::now();
  std::thread served([&] {
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(h.get("/local/state").status, 200);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  });
  auto took = slow.waitClosed(std::chrono::seconds(20));
  served.join();
  (void)start;
  EXPECT_GE(took.count(), 9000);
  EXPECT_LT(took.count(), 13000);
}

}  // namespace
}  // namespace vx::test
