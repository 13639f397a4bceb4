/*
 * Tests apiCallCT against a local HTTP test server that records every request it receives, so each
 * test can check both the result and exactly what went on the wire. The checks cover the
 * identification headers, how base and path are joined, and that error and redirect answers come
 * back as ordinary results. They also cover the 4 MiB cut on long bodies, status -1 with an empty
 * body when TLS or the time-out fails, and the endpoint the client uses by default.
 */
#include "client/service/api_client.h"

#include <atomic>

#include <gtest/gtest.h>

#include "client/base/common.h"
#include "client/service/device_id.h"
#include "tests/support/http_test_server.h"

namespace vx {
namespace {

using namespace std::chrono_literals;
using Headers = std::vector<std::pair<std::string, std::string>>;
using test::httpResponse;
using test::HttpTestServer;
using test::RawRequest;
using test::Reply;

// Handler for tests that only look at what was sent: every request gets a 200 with a small JSON
// body.
void answerOk(const RawRequest&, Reply& r) { r.write(httpResponse(200, "{\"ok\":true}")); }

// The service at base; tests that wait out the time-out pass a short one.
ServiceEndpoint at(const std::string& base, std::chrono::milliseconds timeout = 10s) {
  // Aggregate order is base first, then timeout.
  return {base, timeout};
}

// The request's headers without those the transport adds on its own.
Headers identification(const RawRequest& r) {
  Headers out;
  for (const auto& [k, v] : r.headers) {
    std::string lower;
    // Header names are lower-cased so the filter matches whatever case the transport writes; the
    // cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char c : k) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only headers the transport adds are dropped; the rest keep their sent order and spelling,
    // because the comparison against expectedHeaders is an ordered vector compare.
    if (lower != "host" && lower != "content-length" && lower != "accept-encoding" &&
        lower != "connection")
      out.emplace_back(k, v);
  }
  return out;
}

// Order matters here too: the four fixed headers, then Content-Type, then Authorization. For
// example, the token "tok-2" with "image/png" gives six headers ending with "Authorization: Bearer
// tok-2".
Headers expectedHeaders(const std::string& contentType, const std::string& token) {
  Headers h = {{"Accept", "application/json"},
               {"User-Agent", "Verdanox-Windows/1.4.3"},
               {"X-App-Platform", "windows"},
               {"X-Device-Id", deviceID()}};
  if (!contentType.empty()) h.emplace_back("Content-Type", contentType);
  if (!token.empty()) h.emplace_back("Authorization", "Bearer " + token);
  return h;
}

TEST(ApiCall, HeadersFollowTheTokenAndContentTypeRules) {
  HttpTestServer server(answerOk);
  struct Case {
    std::string method;
    std::optional<std::string> body;
    std::string token, contentType;
  };
  // The DELETE case sends an empty body with a Content-Type, while the GET cases send no body at
  // all; at the server both show as an empty body (see value_or below).
  const std::vector<Case> cases = {
      {"GET", std::nullopt, "", ""},
      {"GET", std::nullopt, "tok-1", ""},
      {"POST", R"({"a":1})", "", "application/json"},
      {"POST", R"({"a":1})", "tok-2", "image/png"},
      {"DELETE", "", "tok-3", "text/plain"},
  };
  for (const auto& c : cases) {
    auto r = apiCallCT(at(server.base()), c.method, "/api/x?y=1", c.body, c.token, c.contentType);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"ok\":true}");
  }
  auto reqs = server.requests();
  // ASSERT, not EXPECT, so the indexing into reqs below cannot run past its end.
  ASSERT_EQ(reqs.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(reqs[i].method, cases[i].method);
    EXPECT_EQ(reqs[i].target, "/api/x?y=1");
    // On mismatch the raw request head is printed to show what was actually sent.
    EXPECT_EQ(identification(reqs[i]), expectedHeaders(cases[i].contentType, cases[i].token))
        << reqs[i].head;
    EXPECT_EQ(reqs[i].body, cases[i].body.value_or(""));
  }
}

TEST(ApiCall, BaseAndPathAreJoinedAsTheyStand) {
  HttpTestServer server(answerOk);
  EXPECT_EQ(apiCallCT(at(server.base() + "/"), "GET", "/api/me", std::nullopt, "", "").status, 200);
  EXPECT_EQ(apiCallCT(at(server.base() + "/v2"), "GET", "/api/me", std::nullopt, "", "").status,
            200);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // No slash is removed or added: base "…/" plus "/api/me" keeps the double slash.
  EXPECT_EQ(reqs[0].target, "//api/me");
  EXPECT_EQ(reqs[1].target, "/v2/api/me");
}

TEST(ApiCall, ServerErrorsAndRedirectsAreResultsLikeAnyOther) {
  const std::string html = "<!doctype html><h1>500</h1>";
  HttpTestServer server([&](const RawRequest& req, Reply& r) {
    if (req.target == "/moved")
      r.write(httpResponse(301, "", "", {{"Location", "/api/final"}}));
    else if (req.target == "/api/final")
      r.write(httpResponse(200, "{\"final\":1}"));
    else
      r.write(httpResponse(500, html, "text/html"));
  });
  auto err = apiCallCT(at(server.base()), "GET", "/api/boom", std::nullopt, "", "");
  EXPECT_EQ(err.status, 500);
  EXPECT_EQ(err.body, html);
  // The 301 is followed to /api/final, so the caller sees the final 200 and its body, not the
  // redirect.
  auto moved = apiCallCT(at(server.base()), "GET", "/moved", std::nullopt, "t", "");
  EXPECT_EQ(moved.status, 200);
  EXPECT_EQ(moved.body, "{\"final\":1}");
}

TEST(ApiCall, LongAnswerIsCutAtFourMebibytes) {
  // A letter every 4096 bytes makes the kept prefix distinguishable from any other 4 MiB slice of
  // the body.
  std::string body(5'000'000, 'x');
  for (std::size_t i = 0; i < body.size(); i += 4096) body[i] = static_cast<char>('a' + i % 26);
  HttpTestServer server([&](const RawRequest&, Reply& r) { r.write(httpResponse(200, body)); });
  auto r = apiCallCT(at(server.base()), "GET", "/api/big", std::nullopt, "", "");
  EXPECT_EQ(r.status, 200);
  // 4'194'304 is 4 × 1024 × 1024 bytes.
  ASSERT_EQ(r.body.size(), 4'194'304u);
  EXPECT_EQ(r.body, body.substr(0, 4'194'304));
}

TEST(ApiCall, TlsToAPlainServerIsRefused) {
  HttpTestServer server(answerOk);
  // An https URL aimed at a plain-HTTP port makes the TLS handshake fail; the 1 s time-out keeps
  // the test short.
  auto r = apiCallCT(at("https://127.0.0.1:" + std::to_string(server.port()), 1s), "GET", "/api/me",
                     std::nullopt, "", "");
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(r.body.empty());
}

TEST(ApiCall, SilentServiceGivesMinusOne) {
  std::atomic<bool> heldToTheEnd{false};
  // The handler never answers. The flag comes from waitStop's 60 s wait and must stay false, so
  // the 1 s client time-out has to end the call long before that wait runs out.
  HttpTestServer server([&](const RawRequest&, Reply& r) { heldToTheEnd = !r.waitStop(60s); });
  auto r = apiCallCT(at(server.base(), 1s), "GET", "/api/me", std::nullopt, "", "");
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(r.body.empty());
  EXPECT_FALSE(heldToTheEnd) << "the call outlived the service's silence";
}

TEST(ApiCall, TheClientsServiceIsTheBaseWithTwentyFiveSeconds) {
  ServiceEndpoint service = defaultService();
  EXPECT_EQ(service.base, apiBase());
  // The default endpoint allows 25 s, against the 10 s that at() gives the other tests.
  EXPECT_EQ(service.timeout, 25s);
}

}  // namespace
}  // namespace vx
