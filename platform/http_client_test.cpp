/*
 * Drives httpSend against a local test server that records every request it receives, and checks
 * both what goes on the wire and what comes back. The send helper fills an HttpClientRequest and
 * applies a 20-second timeout and a 4 MiB body cap unless a test passes its own bound. Tests of
 * unfinished answers use Holding, whose handler keeps the connection open until the server stops,
 * so the shorter client timeout is what ends the exchange. The proxy tests set environment
 * variables through ScopedEnv and call proxyFromEnv directly.
 */
#include "platform/http_client.h"

#include <atomic>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/http_test_server.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

using namespace std::chrono_literals;
using test::httpResponse;
using test::HttpTestServer;
using test::RawRequest;
using test::Reply;

constexpr auto kLong = 20s;
// The cap is 4 MiB (4 × 1,048,576 bytes); CutsTheBodyAtTheCap sends 5,000,000 bytes so that the
// cap, not the response, ends the body.
constexpr std::size_t kCap = 4'194'304;

HttpClientResponse send(const std::string& method, const std::string& url,
                        std::vector<std::pair<std::string, std::string>> headers = {},
                        std::optional<std::string> body = std::nullopt,
                        std::chrono::milliseconds timeout = kLong) {
  HttpClientRequest req{method, url, std::move(headers), std::move(body)};
  return httpSend(req, timeout, kCap);
}

// The headers the request carried beyond what the transport adds on its own.
std::vector<std::pair<std::string, std::string>> callerHeaders(const RawRequest& r) {
  // Names are compared lower-cased, so 'Content-Length' and 'content-length' are both dropped.
  // Anything else the request carried, including an Accept or Expect added by the transport, stays
  // in the list and makes the comparison fail.
  static const std::set<std::string> transport = {"host", "content-length", "accept-encoding",
                                                  "connection"};
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [k, v] : r.headers) {
    std::string lower;
    for (char c : k) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!transport.count(lower)) out.emplace_back(k, v);
  }
  return out;
}

void answerOk(const RawRequest&, Reply& reply) { reply.write(httpResponse(200, "{}")); }

// Comparing the whole remaining list, order included, shows that nothing was added, reordered or
// dropped.
TEST(HttpClient, SendsExactlyTheGivenHeadersInOrder) {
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
  // X-A is the only caller header, so any Accept, Content-Type or Expect that reached the wire
  // would show up in callerHeaders.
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
  // GET and OPTIONS are included: each method must reach the server under its own name with its
  // body and Content-Type intact, even where such a method usually carries no body.
  const std::vector<std::string> methods = {"PUT", "DELETE", "PATCH", "OPTIONS", "POST", "GET"};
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

// A method with a space, an empty method, a string without '://' and an ftp URL must each give -1
// with no body, and the final check shows that the server saw none of them.
TEST(HttpClient, UnusableRequestsGiveMinusOneWithoutSending) {
  HttpTestServer server(answerOk);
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
    // Targets look like '/r/N', and substr(3) drops the '/r/' prefix, so '/r/10' gives 10.
    int n = std::stoi(req.target.substr(3));
    if (n == 0) {
      r.write(httpResponse(200, "{\"end\":true}"));
      return;
    }
    // Each hop also sets a cookie, which lets the test see whether any later hop sent it back.
    r.write(httpResponse(
        302, "", "",
        {{"Location", "/r/" + std::to_string(n - 1)}, {"Set-Cookie", "sid=1; Path=/"}}));
  });
  auto ok = send("GET", server.base() + "/r/10");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "{\"end\":true}");
  auto reqs = server.requests();
  // Ten redirects plus the final answer make eleven requests for '/r/10'.
  ASSERT_EQ(reqs.size(), 11u);
  for (const auto& r : reqs) EXPECT_FALSE(r.hasHeader("Cookie")) << "cookies must not be kept";

  // '/r/11' needs eleven redirects, one more than allowed, so the exchange fails with -1 and no
  // body.
  auto tooMany = send("GET", server.base() + "/r/11");
  EXPECT_EQ(tooMany.status, -1);
  EXPECT_TRUE(tooMany.body.empty());
}

TEST(HttpClient, CutsTheBodyAtTheCap) {
  std::string huge(5'000'000, 'a');
  // A marker every 1000 bytes ('b' plus i % 20) makes a shifted or misassembled prefix fail the
  // comparison, which a body of only 'a' would not reveal.
  for (std::size_t i = 0; i < huge.size(); i += 1000) huge[i] = static_cast<char>('b' + i % 20);
  HttpTestServer server([&](const RawRequest&, Reply& r) {
    r.write(httpResponse(200, huge, "application/octet-stream"));
  });
  auto res = send("GET", server.base() + "/big");
  EXPECT_EQ(res.status, 200);
  // Exactly kCap bytes arrive: the part of the last chunk that fits is kept before reading stops.
  ASSERT_EQ(res.body.size(), kCap);
  EXPECT_EQ(res.body, huge.substr(0, kCap));
}

// Compressed transfer is offered by the transport (where it can decompress) and undone
// before the body reaches the caller; without the offer the server sends plain bytes.
TEST(HttpClient, DecompressesWhatItOffers) {
  static const unsigned char gz[] = {0x1f, 0x8b, 0x8,  0x0,  0x0,  0x0,  0x0,  0x0,  0x2,
                                     0x3,  0xab, 0x56, 0xaa, 0xca, 0x2c, 0x28, 0x48, 0x4d,
                                     0x51, 0xb2, 0x2a, 0x29, 0x2a, 0x4d, 0xad, 0x5,  0x0,
                                     0x84, 0x28, 0xbc, 0x8,  0xf,  0x0,  0x0,  0x0};
  HttpTestServer server([&](const RawRequest& req, Reply& r) {
    // The server compresses only when gzip was offered; either way the caller must get the same
    // JSON text back.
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
  HttpTestServer::Handler handler(std::vector<std::string> parts) {
    return [this, parts](const RawRequest&, Reply& r) {
      for (const auto& p : parts) r.write(p);
      // The parts go out in the order given, then the handler blocks until the server stops or the
      // minute runs out.
      if (!r.waitStop(60s)) gaveUp = true;
    };
  }
  std::atomic<bool> gaveUp{false};
};

TEST(HttpClient, SilentServerTimesOutWithMinusOne) {
  Holding hold;
  HttpTestServer server(hold.handler({}));
  // With nothing written, no status line arrives within 1.5 s, and the result is -1 with an empty
  // body.
  auto res = send("GET", server.base() + "/slow", {}, std::nullopt, 1500ms);
  EXPECT_EQ(res.status, -1);
  EXPECT_TRUE(res.body.empty());
  EXPECT_FALSE(hold.gaveUp);
}

TEST(HttpClient, HalfAHeadIsNoResponse) {
  Holding hold;
  // The head breaks off mid-header and never reaches its blank line, so the response counts as
  // absent even though a 200 status line was sent.
  HttpTestServer server(hold.handler({"HTTP/1.1 200 OK\r\nContent-Type: app"}));
  auto res = send("GET", server.base() + "/half", {}, std::nullopt, 1500ms);
  EXPECT_EQ(res.status, -1);
  EXPECT_FALSE(hold.gaveUp);
}

TEST(HttpClient, BodyThatStopsHalfwayKeepsWhatArrived) {
  Holding hold;
  // The head is complete and promises 100 bytes, but only 10 arrive; the timeout ends the
  // transfer, and the 200 comes back with the partial body.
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
    // The server writes at most 600 dots, one every 100 ms, for roughly a minute; the loop ends
    // early when the server stops or a write fails because the client has gone.
    for (int i = 0; i < 600; ++i) {
      if (r.waitStop(100ms) || !r.write(".")) return;
    }
    trickledOut = true;
  });
  auto res = send("GET", server.base() + "/trickle", {}, std::nullopt, 1500ms);
  EXPECT_EQ(res.status, 200);
  EXPECT_TRUE(res.body.starts_with("start")) << res.body;
  // The promised 100,000 bytes are never reached, because about 1.5 s of dots at 100 ms adds only
  // some fifteen bytes after 'start'.
  EXPECT_LT(res.body.size(), 100000u);
  EXPECT_FALSE(trickledOut) << "the client read for as long as the server wrote";
}

TEST(HttpClient, ConnectionLossDuringTheBodyKeepsThePartialBody) {
  HttpTestServer server([](const RawRequest&, Reply& r) {
    // The server closes after 10 of the 100 promised bytes; status 201 and those bytes must
    // survive the early close.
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
  // TLS to a plain HTTP port cannot complete a verified handshake.
  EXPECT_EQ(send("GET", "https://127.0.0.1:" + port + "/").status, -1);
  // The inner server is destroyed at the end of its block, so nothing listens on its port and the
  // connection fails.
  int closedPort;
  {
    HttpTestServer gone(answerOk);
    closedPort = gone.port();
  }
  EXPECT_EQ(send("GET", "http://127.0.0.1:" + std::to_string(closedPort) + "/").status, -1);
}

TEST(HttpClient, LoopbackIsNeverProxied) {
  HttpTestServer server(answerOk);
  // Both spellings point at port 1 on loopback, which would fail the request if used; the 200
  // shows that the loopback URL went direct.
  test::ScopedEnv a("HTTP_PROXY", "http://127.0.0.1:1");
  test::ScopedEnv b("http_proxy", "http://127.0.0.1:1");
  EXPECT_EQ(send("GET", server.base() + "/").status, 200);
}

TEST(HttpClient, ProxyFromEnvironment) {
  // All six variables are emptied first, so the outcome does not depend on the environment the
  // test runs in.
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
    EXPECT_EQ(proxyFromEnv("https://localhost:8443/"), "");
    EXPECT_EQ(proxyFromEnv("https://127.0.0.5/"), "");
    EXPECT_EQ(proxyFromEnv("https://[::1]:99/"), "");
  }
  {
    test::ScopedEnv p("https_proxy", "http://lower:2");
    EXPECT_EQ(proxyFromEnv("https://api.example.com/"), "http://lower:2");
  }
  // Here the upper-case variable is set and is the one used; the remaining cases keep it set and
  // vary only NO_PROXY.
  test::ScopedEnv p("HTTPS_PROXY", "http://upper:1");
  EXPECT_EQ(proxyFromEnv("https://api.example.com/"), "http://upper:1");
  struct Case {
    std::string noProxy, url;
    bool proxied;
  };
  // A domain covers its subdomains, and a leading dot still covers the domain itself. A suffix
  // without a dot boundary does not match. An entry's port must equal the URL's effective port,
  // which is 443 when absent. Entries are split at commas, trimmed and compared
  // case-insensitively, and '*' matches everything.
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
