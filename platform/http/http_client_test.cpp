/*
 * Tests the HTTP client from the caller's side. send() goes through httpSend to a loopback
 * HttpTestServer, which records each request's method, target, headers and body for the
 * assertions. The redirect rules are also checked without a network: sendFollowingRedirects is
 * given a scripted exchange lambda that records each request it is handed and returns a chosen
 * hop. Proxy selection is checked through proxyFromEnv. The proxy tests use ScopedEnv to set the
 * variables for one scope only. The tests that need time-outs use Holding or trickling handlers
 * and bound the client at 1.5 s.
 */
#include "platform/http/http_client.h"

#include <atomic>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/http/http_transport.h"
#include "platform/text.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

using namespace std::chrono_literals;
using test::httpResponse;
using test::HttpTestServer;
using test::RawRequest;
using test::Reply;

// A 20 s bound that no test should reach; the tests about time-outs pass 1500ms instead.
constexpr auto kLong = 20s;
// 4 × 1024 × 1024 bytes; CutsTheBodyAtTheCap serves 5,000,000 bytes, more than this.
constexpr std::size_t kCap = 4'194'304;

// Moves headers and body into the request and always uses kCap, so only the time-out varies
// between callers.
HttpClientResponse send(const std::string& method, const std::string& url,
                        std::vector<std::pair<std::string, std::string>> headers = {},
                        std::optional<std::string> body = std::nullopt,
                        std::chrono::milliseconds timeout = kLong) {
  HttpClientRequest req{method, url, std::move(headers), std::move(body)};
  return httpSend(req, timeout, kCap);
}

// The headers the request carried beyond what the transport adds on its own.
std::vector<std::pair<std::string, std::string>> callerHeaders(const RawRequest& r) {
  // Names are compared in lowercase, so any spelling of these four is dropped; the rest keep their
  // order, which lets the header tests compare whole vectors.
  static const std::set<std::string> transport = {"host", "content-length", "accept-encoding",
                                                  "connection"};
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [k, v] : r.headers) {
    if (!transport.count(lowerAscii(k))) out.emplace_back(k, v);
  }
  return out;
}

void answerOk(const RawRequest&, Reply& reply) { reply.write(httpResponse(200, "{}")); }

TEST(HttpClient, SendsExactlyTheGivenHeadersInOrder) {
  // The order in which the headers arrive at the server must equal the order given; no Cookie
  // header is added.
  HttpTestServer server(answerOk);
  std::vector<std::pair<std::string, std::string>> headers = {
      {"Accept", "application/json"}, {"User-Agent", "Test/1"}, {"X-One", "1"}};
  auto res = send("GET", server.base() + "/a?b=c", headers);
  ASSERT_EQ(res.status, 200);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].target, "/a?b=c");
  EXPECT_EQ(callerHeaders(reqs[0]), headers);
  EXPECT_TRUE(reqs[0].body.empty());
  EXPECT_FALSE(reqs[0].hasHeader("Cookie"));
}

TEST(HttpClient, AddsNoDefaultAcceptTypeOrExpect) {
  HttpTestServer server(answerOk);
  std::string big(200'000, 'x');  // large enough for curl to want Expect: 100-continue
  // Any added Accept or Expect header would appear in callerHeaders, so the equality below shows
  // neither was sent.
  auto res = send("POST", server.base() + "/p", {{"X-A", "1"}}, big);
  ASSERT_EQ(res.status, 200);
  auto r = server.requests().at(0);
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.body, big);
  EXPECT_EQ(r.header("Content-Length"), std::to_string(big.size()));
  EXPECT_EQ(callerHeaders(r), (std::vector<std::pair<std::string, std::string>>{{"X-A", "1"}}));
}

TEST(HttpClient, PassesAnyMethodThroughWithItsBody) {
  HttpTestServer server(answerOk);
  const std::vector<std::string> methods = {"PUT", "DELETE", "PATCH", "OPTIONS", "POST", "GET"};
  // Each send finishes before the next, so reqs[i] below belongs to methods[i].
  for (const auto& method : methods) {
    auto res = send(method, server.base() + "/m", {{"Content-Type", "text/plain"}}, "body");
    EXPECT_EQ(res.status, 200) << method;
  }
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), methods.size());
  for (std::size_t i = 0; i < methods.size(); ++i) {
    EXPECT_EQ(reqs[i].method, methods[i]);
    EXPECT_EQ(reqs[i].body, "body") << methods[i];
    EXPECT_EQ(reqs[i].header("Content-Type"), "text/plain") << methods[i];
  }
}

TEST(HttpClient, UnusableRequestsGiveMinusOneWithoutSending) {
  HttpTestServer server(answerOk);
  // A method with a space, an empty method, an unparsable URL and an ftp URL; none may reach the
  // server.
  for (const auto& [method, url] : std::vector<std::pair<std::string, std::string>>{
           {"BAD METHOD", server.base() + "/x"},
           {"", server.base() + "/x"},
           {"GET", "not a url"},
           {"GET", "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x"},
       }) {
    auto res = send(method, url);
    EXPECT_EQ(res.status, -1) << method << " " << url;
    EXPECT_TRUE(res.body.empty());
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, ErrorStatusesComeBackWithTheirBody) {
  std::string html = "<html><body>Internal Server Error</body></html>";
  HttpTestServer server(
      [&](const RawRequest&, Reply& r) { r.write(httpResponse(500, html, "text/html")); });
  auto res = send("GET", server.base() + "/");
  EXPECT_EQ(res.status, 500);
  EXPECT_EQ(res.body, html);
}

TEST(HttpClient, FollowsRedirectsUpToTen) {
  // /r/N redirects to /r/N-1; /r/0 answers.
  HttpTestServer server([](const RawRequest& req, Reply& r) {
    // The handler reads the count after the "/r/" prefix: "/r/10" gives 10.
    int n = std::stoi(req.target.substr(3));
    if (n == 0) {
      r.write(httpResponse(200, "{\"end\":true}"));
      return;
    }
    r.write(httpResponse(
        302, "", "",
        {{"Location", "/r/" + std::to_string(n - 1)}, {"Set-Cookie", "sid=1; Path=/"}}));
  });
  // Ten redirects, /r/10 down to /r/0, add up to 11 requests in all.
  auto ok = send("GET", server.base() + "/r/10");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "{\"end\":true}");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 11u);
  for (const auto& r : reqs) EXPECT_FALSE(r.hasHeader("Cookie")) << "cookies must not be kept";

  // /r/11 needs eleven redirects, one more than allowed, so the result is -1 with an empty body.
  auto tooMany = send("GET", server.base() + "/r/11");
  EXPECT_EQ(tooMany.status, -1);
  EXPECT_TRUE(tooMany.body.empty());
}

// The redirect rules, on a scripted transport: the first exchange answers with the case's
// redirect, every later one with 200. What the second request carried shows the decision.
TEST(HttpClient, RedirectRules) {
  struct Case {
    std::string name, method, from;
    int status;
    std::string location;
    // What follows: "" when the redirect is refused, else the second request's URL.
    std::string next;
    bool keepsAuth;
    std::string nextMethod;
    bool keepsBody;
  };
  const std::vector<Case> cases = {
      {"same origin, relative", "GET", "https://s.io/a/b", 302, "c?d", "https://s.io/a/c?d", true,
       "GET", true},
      {"same origin, default port spelled", "GET", "https://s.io/a", 301, "https://S.io:443/x",
       "https://S.io:443/x", true, "GET", true},
      {"https to http refused", "GET", "https://s.io/a", 302, "http://s.io/a", "", false, "",
       false},
      {"https to http, scheme-relative is fine", "GET", "https://s.io/a", 302, "//t.io/z",
       "https://t.io/z", false, "GET", true},
      {"http to https of the same host drops the token", "GET", "http://s.io/a", 307,
       "https://s.io/a", "https://s.io/a", false, "GET", true},
      {"other host", "GET", "https://s.io/a", 308, "https://evil.io/a", "https://evil.io/a", false,
       "GET", true},
      {"other port", "GET", "http://127.0.0.1:80/a", 302, "http://127.0.0.1:81/a",
       "http://127.0.0.1:81/a", false, "GET", true},
      {"other scheme", "GET", "http://s.io/a", 302, "ftp://s.io/a", "", false, "", false},
      {"unresolvable", "GET", "https://s.io/a", 302, "https://", "", false, "", false},
      {"303 after PUT becomes GET", "PUT", "https://s.io/a", 303, "/b", "https://s.io/b", true,
       "GET", false},
      {"302 after POST becomes GET", "POST", "https://s.io/a", 302, "/b", "https://s.io/b", true,
       "GET", false},
      {"307 repeats the POST", "POST", "https://s.io/a", 307, "/b", "https://s.io/b", true, "POST",
       true},
      {"302 repeats a DELETE", "DELETE", "https://s.io/a", 302, "/b", "https://s.io/b", true,
       "DELETE", true},
  };
  for (const auto& c : cases) {
    std::vector<HttpClientRequest> sent;
    // Stands in for the network: records every request it gets, answers the first with the case's
    // status and Location, and every later one with 200.
    auto exchange = [&](const HttpClientRequest& r, HttpDeadline, std::size_t) {
      sent.push_back(r);
      if (sent.size() == 1) return HttpHop{c.status, "moved", c.location};
      return HttpHop{200, "done", ""};
    };
    HttpClientRequest req{c.method,
                          c.from,
                          {{"Authorization", "Bearer T"}, {"Content-Type", "text/plain"}},
                          std::string("payload")};
    HttpClientResponse res = sendFollowingRedirects(req, kLong, kCap, exchange);
    // A refused redirect ends with -1, an empty body and no second exchange.
    if (c.next.empty()) {
      EXPECT_EQ(res.status, -1) << c.name;
      EXPECT_EQ(res.body, "") << c.name;
      EXPECT_EQ(sent.size(), 1u) << c.name;
      continue;
    }
    ASSERT_EQ(sent.size(), 2u) << c.name;
    EXPECT_EQ(res.status, 200) << c.name;
    const HttpClientRequest& second = sent[1];
    EXPECT_EQ(second.url, c.next) << c.name;
    EXPECT_EQ(second.method, c.nextMethod) << c.name;
    // Content-Type goes with the body: it must be present exactly when the body was kept.
    bool hasAuth = false, hasType = false;
    for (const auto& [k, v] : second.headers) {
      hasAuth |= k == "Authorization";
      hasType |= k == "Content-Type";
    }
    EXPECT_EQ(hasAuth, c.keepsAuth) << c.name;
    EXPECT_EQ(second.body.has_value(), c.keepsBody) << c.name;
    EXPECT_EQ(hasType, c.keepsBody) << c.name;
  }
}

// Once the token has been dropped on the way, a later hop back to its origin does not get it.
TEST(HttpClient, DroppedAuthorizationStaysDropped) {
  std::vector<std::string> auths;
  const std::vector<std::string> locations = {"https://b.io/1", "https://a.io/2"};
  // Records the lowercase authorization header of each hop: a.io/0 redirects to b.io/1, which
  // redirects back to a.io/2, which answers 200.
  auto exchange = [&](const HttpClientRequest& r, HttpDeadline, std::size_t) {
    std::string auth;
    for (const auto& [k, v] : r.headers)
      if (k == "authorization") auth = v;
    auths.push_back(auth);
    // auths.size() counts the hop just recorded: 1 and 2 pick locations[0] and [1], and the third
    // hop gets 200.
    if (auths.size() <= locations.size()) return HttpHop{302, "", locations[auths.size() - 1]};
    return HttpHop{200, "{}", ""};
  };
  HttpClientRequest req{"GET", "https://a.io/0", {{"authorization", "Bearer T"}}, std::nullopt};
  EXPECT_EQ(sendFollowingRedirects(req, kLong, kCap, exchange).status, 200);
  // The header was dropped on the hop to b.io and is not restored on the return to a.io.
  EXPECT_EQ(auths, (std::vector<std::string>{"Bearer T", "", ""}));
}

// On the real transport: a redirect to another address or port of this machine must not carry
// the session's Authorization, one within the origin must, and a redirect without Location is
// an answer like any other.
TEST(HttpClient, RedirectsKeepAuthorizationWithinTheOrigin) {
  // Two servers on this machine: one on another loopback address, and one on the default address
  // but with its own port.
  HttpTestServer otherHost(answerOk, "127.0.0.2");
  HttpTestServer otherPort(answerOk);
  HttpTestServer origin([&](const RawRequest& req, Reply& r) {
    if (req.target == "/to-host")
      r.write(httpResponse(302, "", "", {{"Location", otherHost.base() + "/landed"}}));
    else if (req.target == "/to-port")
      r.write(httpResponse(307, "", "", {{"Location", otherPort.base() + "/landed"}}));
    else if (req.target == "/within")
      r.write(httpResponse(301, "", "", {{"Location", "/api/final?x=1"}}));
    else if (req.target == "/nowhere")
      r.write(httpResponse(302, "{\"moved\":0}"));
    else
      r.write(httpResponse(200, "{\"final\":1}"));
  });
  const std::vector<std::pair<std::string, std::string>> headers = {{"X-A", "1"},
                                                                    {"Authorization", "Bearer T"}};
  // Each path redirects to one of the other two servers, where X-A must arrive but Authorization
  // must not.
  for (const auto& [path, server] : std::vector<std::pair<std::string, HttpTestServer*>>{
           {"/to-host", &otherHost}, {"/to-port", &otherPort}}) {
    auto res = send("GET", origin.base() + path, headers);
    EXPECT_EQ(res.status, 200) << path;
    auto reqs = server->requests();
    ASSERT_EQ(reqs.size(), 1u) << path;
    EXPECT_EQ(reqs[0].target, "/landed");
    EXPECT_EQ(reqs[0].header("X-A"), "1") << path;
    EXPECT_FALSE(reqs[0].hasHeader("Authorization")) << path << "\n" << reqs[0].head;
  }
  auto within = send("GET", origin.base() + "/within", headers);
  EXPECT_EQ(within.status, 200);
  EXPECT_EQ(within.body, "{\"final\":1}");
  auto last = origin.requests().back();
  EXPECT_EQ(last.target, "/api/final?x=1");
  EXPECT_EQ(last.header("Authorization"), "Bearer T");

  // A 302 without Location is passed back with its status and body as they came.
  auto nowhere = send("GET", origin.base() + "/nowhere", headers);
  EXPECT_EQ(nowhere.status, 302);
  EXPECT_EQ(nowhere.body, "{\"moved\":0}");
}

TEST(HttpClient, CutsTheBodyAtTheCap) {
  std::string huge(5'000'000, 'a');
  // Every 1000th byte gets a letter from 'b' to 'u', so a prefix taken from the wrong offset would
  // not compare equal.
  for (std::size_t i = 0; i < huge.size(); i += 1000) huge[i] = static_cast<char>('b' + i % 20);
  HttpTestServer server([&](const RawRequest&, Reply& r) {
    r.write(httpResponse(200, huge, "application/octet-stream"));
  });
  auto res = send("GET", server.base() + "/big");
  EXPECT_EQ(res.status, 200);
  ASSERT_EQ(res.body.size(), kCap);
  EXPECT_EQ(res.body, huge.substr(0, kCap));
}

// Compressed transfer is offered by the transport (where it can decompress) and undone
// before the body reaches the caller; without the offer the server sends plain bytes.
TEST(HttpClient, DecompressesWhatItOffers) {
  // The handler sends these bytes only when gzip was offered, and otherwise sends the expected
  // text plainly, so the body matches only if a gzip offer was also undone.
  static const unsigned char gz[] = {0x1f, 0x8b, 0x8,  0x0,  0x0,  0x0,  0x0,  0x0,  0x2,
                                     0x3,  0xab, 0x56, 0xaa, 0xca, 0x2c, 0x28, 0x48, 0x4d,
                                     0x51, 0xb2, 0x2a, 0x29, 0x2a, 0x4d, 0xad, 0x5,  0x0,
                                     0x84, 0x28, 0xbc, 0x8,  0xf,  0x0,  0x0,  0x0};
  HttpTestServer server([&](const RawRequest& req, Reply& r) {
    if (req.header("Accept-Encoding").find("gzip") == std::string::npos) {
      r.write(httpResponse(200, "{\"zipped\":true}"));
      return;
    }
    r.write(httpResponse(200, std::string(reinterpret_cast<const char*>(gz), sizeof gz),
                         "application/json", {{"Content-Encoding", "gzip"}}));
  });
  auto res = send("GET", server.base() + "/z");
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, "{\"zipped\":true}");
}

// A server that never finishes its answer: it writes the given parts, then holds the
// connection until the test server stops, or gives up after a minute and records that. A
// client that keeps to its own 1.5 s bound has returned long before, so nothing gave up.
struct Holding {
  // Captures parts by value and this by pointer; each test declares its Holding before its server,
  // so the Holding outlives the handler.
  HttpTestServer::Handler handler(std::vector<std::string> parts) {
    return [this, parts](const RawRequest&, Reply& r) {
      for (const auto& p : parts) r.write(p);
      if (!r.waitStop(60s)) gaveUp = true;
    };
  }
  std::atomic<bool> gaveUp{false};
};

TEST(HttpClient, SilentServerTimesOutWithMinusOne) {
  Holding hold;
  HttpTestServer server(hold.handler({}));
  // With no bytes at all within 1.5 s, the result is -1.
  auto res = send("GET", server.base() + "/slow", {}, std::nullopt, 1500ms);
  EXPECT_EQ(res.status, -1);
  EXPECT_TRUE(res.body.empty());
  EXPECT_FALSE(hold.gaveUp);
}

TEST(HttpClient, HalfAHeadIsNoResponse) {
  Holding hold;
  // The head stops mid-line; without the blank line there is no status to return, so the result is
  // -1.
  HttpTestServer server(hold.handler({"HTTP/1.1 200 OK\r\nContent-Type: app"}));
  auto res = send("GET", server.base() + "/half", {}, std::nullopt, 1500ms);
  EXPECT_EQ(res.status, -1);
  EXPECT_FALSE(hold.gaveUp);
}

TEST(HttpClient, BodyThatStopsHalfwayKeepsWhatArrived) {
  Holding hold;
  // Only 10 of the announced 100 bytes arrive; the status and those 10 bytes are kept when the
  // time-out ends the read.
  HttpTestServer server(hold.handler({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"}));
  auto res = send("GET", server.base() + "/stuck", {}, std::nullopt, 1500ms);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, "0123456789");
  EXPECT_FALSE(hold.gaveUp);
}

// A body that trickles in for ever must still end at the overall time-out, keeping what came.
TEST(HttpClient, TimeOutBoundsTheWholeBodyAndKeepsWhatArrived) {
  std::atomic<bool> trickledOut{false};
  HttpTestServer server([&](const RawRequest&, Reply& r) {
    r.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nstart");
    // Up to 600 dots at 100 ms intervals, about 60 s, whereas the client stops at 1.5 s after
    // roughly 15 of them.
    for (int i = 0; i < 600; ++i) {
      // The loop ends once the server is stopping or a write fails after the client has gone.
      if (r.waitStop(100ms) || !r.write(".")) return;
    }
    trickledOut = true;
  });
  auto res = send("GET", server.base() + "/trickle", {}, std::nullopt, 1500ms);
  EXPECT_EQ(res.status, 200);
  EXPECT_TRUE(res.body.starts_with("start")) << res.body;
  EXPECT_LT(res.body.size(), 100000u);
  EXPECT_FALSE(trickledOut) << "the client read for as long as the server wrote";
}

TEST(HttpClient, ConnectionLossDuringTheBodyKeepsThePartialBody) {
  HttpTestServer server([](const RawRequest&, Reply& r) {
    // The connection closes after 10 of 100 bytes; the 201 and the bytes received are kept without
    // waiting for the time-out.
    r.write("HTTP/1.1 201 Created\r\nContent-Length: 100\r\n\r\n0123456789");
    r.close();
  });
  auto res = send("GET", server.base() + "/cut");
  EXPECT_EQ(res.status, 201);
  EXPECT_EQ(res.body, "0123456789");
}

TEST(HttpClient, NoListenerAndUnverifiableTlsGiveMinusOne) {
  HttpTestServer server(answerOk);
  std::string port = std::to_string(server.port());
  // TLS to a plain HTTP port cannot complete a verified handshake: the server waits for a
  // request head that never comes, so the time-out ends it.
  EXPECT_EQ(send("GET", "https://127.0.0.1:" + port + "/", {}, std::nullopt, 1500ms).status, -1);
  int closedPort;
  {
    // The inner scope destroys this server, so its port no longer has a listener when it is used
    // below.
    HttpTestServer gone(answerOk);
    closedPort = gone.port();
  }
  EXPECT_EQ(send("GET", "http://127.0.0.1:" + std::to_string(closedPort) + "/").status, -1);
}

TEST(HttpClient, LoopbackIsNeverProxied) {
  HttpTestServer server(answerOk);
  // A proxy on port 1 would make the request fail, so a 200 shows loopback was reached directly.
  test::ScopedEnv a("HTTP_PROXY", "http://127.0.0.1:1");
  test::ScopedEnv b("http_proxy", "http://127.0.0.1:1");
  EXPECT_EQ(send("GET", server.base() + "/").status, 200);
}

TEST(HttpClient, ProxyFromEnvironment) {
  // All six variables are cleared first, so the host environment cannot affect any case.
  test::ScopedEnv a("HTTP_PROXY", "");
  test::ScopedEnv b("http_proxy", "");
  test::ScopedEnv c("HTTPS_PROXY", "");
  test::ScopedEnv d("https_proxy", "");
  test::ScopedEnv e("NO_PROXY", "");
  test::ScopedEnv f("no_proxy", "");
  EXPECT_EQ(proxyFromEnv("https://api.example.com/x"), "");
  {
    test::ScopedEnv p("https_proxy", "proxy.lan:3128");
    EXPECT_EQ(proxyFromEnv("https://api.example.com/x"), "http://proxy.lan:3128");
    EXPECT_EQ(proxyFromEnv("http://api.example.com/x"), "") << "https proxy is for https only";
    // localhost, any 127.x address and [::1] are never proxied, here even with no NO_PROXY.
    EXPECT_EQ(proxyFromEnv("https://localhost:8443/"), "");
    EXPECT_EQ(proxyFromEnv("https://127.0.0.5/"), "");
    EXPECT_EQ(proxyFromEnv("https://[::1]:99/"), "");
  }
  {
    test::ScopedEnv p("https_proxy", "http://lower:2");
    EXPECT_EQ(proxyFromEnv("https://api.example.com/"), "http://lower:2");
  }
  // The lowercase variable is cleared again at this point, so this shows the uppercase spelling is
  // read as well.
  test::ScopedEnv p("HTTPS_PROXY", "http://upper:1");
  EXPECT_EQ(proxyFromEnv("https://api.example.com/"), "http://upper:1");
  struct Case {
    std::string noProxy, url;
    bool proxied;
  };
  // Entries match whole domain labels, with or without a leading dot; an entry with a port matches
  // only that port, and 443 is the implied port for https; entries can be separated by a comma and
  // a space; names match regardless of case; "*" exempts everything.
  for (const auto& c : std::vector<Case>{
           {"example.com", "https://api.example.com/", false},
           {".example.com", "https://example.com/", false},
           {"example.com", "https://badexample.com/", true},
           {"api.example.com:443", "https://api.example.com/", false},
           {"api.example.com:8443", "https://api.example.com/", true},
           {"other.org, example.com", "https://API.Example.com/", false},
           {"*", "https://anything.net/", false},
       }) {
    test::ScopedEnv n("NO_PROXY", c.noProxy);
    EXPECT_EQ(!proxyFromEnv(c.url).empty(), c.proxied) << c.noProxy << " " << c.url;
  }
}

}  // namespace
}  // namespace vx
