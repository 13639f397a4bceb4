/*
 * Tests relayAPI against a scripted local HTTP server that records every request it receives. Each
 * test installs a handler (answer, answerAlways or withChallenge) that decides how the service
 * replies. It then sends page requests through call and checks three things: the reply text, the
 * requests the service saw (received) and the State kept in ctx. Because call asserts the outer
 * HTTP envelope on every reply, the tests compare only the inner object text. Each test runs with
 * AppData pointing at a fresh temporary directory, so state.json starts empty each time.
 */
#include "client/service/relay.h"

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "client/base/data_dir.h"
#include "client/context/context.h"
#include "client/server/server.h"
#include "client/service/pow.h"
#include "platform/fs/fs.h"
#include "tests/support/context_support.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

using nlohmann::json;
using test::httpResponse;
using test::RawRequest;
using test::Reply;

// Answers a challenge on /api/captcha and `answer` (status, body) everywhere else.
std::function<void(const RawRequest&, Reply&)> withChallenge(
    int status, std::string body, std::string challenge = R"({"c":"abc","bits":8})") {
  // The lambda captures status, body and challenge by copy, so it can outlive withChallenge. The
  // default challenge "abc" at 8 bits solves to 181, which is the "n" the tests expect in
  // forwarded bodies.
  return [=](const RawRequest& req, Reply& r) {
    if (req.target == "/api/captcha")
      r.write(httpResponse(200, challenge));
    else
      r.write(httpResponse(status, body));
  };
}

// Each test gets its own ClientContext and its own scripted service, which starts out answering
// nothing.
class Relay : public ::testing::Test {
 protected:
  ClientContext ctx;

  // A null handler falls back to noAnswer, which writes nothing back.
  void answer(std::function<void(const RawRequest&, Reply&)> f) {
    service_.setHandler(f ? std::move(f) : noAnswer);
  }
  void answerAlways(int status, const std::string& body,
                    const std::string& type = "application/json") {
    answer([=](const RawRequest&, Reply& r) { r.write(httpResponse(status, body, type)); });
  }
  // Requests the service received during this test.
  std::vector<RawRequest> received() { return service_.requests(); }
  // Sends a page request through the relay and returns the reply object's text.
  std::string call(const std::string& method, const std::string& target, std::string body = "",
                   const std::string& contentType = "application/json") {
    HttpRequest req;
    req.method = method;
    req.target = target;
    auto q = target.find('?');
    // req.path is decoded here as the server would decode it, while req.target keeps the page's
    // encoding. relayAPI checks and forwards the encoded target, but matches special paths on the
    // decoded req.path.
    EXPECT_TRUE(decodePath(target.substr(0, q), req.path)) << target;  // as the server does
    req.query = q == std::string::npos ? "" : target.substr(q + 1);
    if (!contentType.empty()) req.headers.emplace_back("Content-Type", contentType);
    req.body = std::move(body);
    HttpResponse res;
    relayAPI(ctx, endpoint(), req, res);
    // Every reply, including refusals and a missing service, is an HTTP 200 JSON object; the
    // service's own status is carried only in "_status".
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.get("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(res.get("Cache-Control"), "no-store");
    EXPECT_TRUE(res.body.ends_with("\n"));
    // Drops the trailing newline so that tests can compare the object text directly.
    return res.body.substr(0, res.body.size() - 1);
  }
  State current() {
    MutexLock lock(ctx.stateMu);
    return test::stateOf(ctx);
  }
  // Sets a session in memory only, without saving, so the state file is written only by the relay
  // itself.
  void signIn(const std::string& token) {
    MutexLock lock(ctx.stateMu);
    test::stateOf(ctx).Token = token;
    test::stateOf(ctx).Email = "me@x.io";
  }

  // The scripted service; tests that wait out its time-out shorten wait_.
  ServiceEndpoint endpoint() const { return {service_.base(), wait_}; }

  // endpoint() reads this on every call, so lowering it partway through a test affects only the
  // calls that follow.
  std::chrono::milliseconds wait_ = std::chrono::seconds(10);
  static void noAnswer(const RawRequest&, Reply&) {}
  test::HttpTestServer service_{noAnswer};
  test::TempDir dir_;
  test::ScopedEnv appData_{"AppData", dir_.path()};
};

TEST_F(Relay, LoginSolvesTheChallengeAndKeepsTheSession) {
  // The answer's email has spaces and mixed case, to show that only the stored copy is normalised.
  answer(withChallenge(200, R"({"token":"T-1","email":"  User@Example.COM ","plan":"pro"})"));
  std::string out = call("POST", "/api/auth/login?src=app", R"({"password":"pw","email":"a@b.c"})");
  // The page sees the answer unchanged except that "token" becomes "logged_in" and "_status" is
  // added; keys come back sorted.
  EXPECT_EQ(out, R"({"_status":200,"email":"  User@Example.COM ","logged_in":true,"plan":"pro"})");

  auto reqs = received();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].target, "/api/captcha");
  // The challenge fetch is a bare GET: there is no session yet, and it carries no Content-Type.
  EXPECT_FALSE(reqs[0].hasHeader("Content-Type"));
  EXPECT_FALSE(reqs[0].hasHeader("Authorization"));
  EXPECT_EQ(reqs[1].method, "POST");
  EXPECT_EQ(reqs[1].target, "/api/auth/login?src=app");
  // The solved challenge is merged into the page's own object under "captcha", with n as a decimal
  // string ("181").
  EXPECT_EQ(reqs[1].body, R"({"captcha":{"c":"abc","n":"181"},"email":"a@b.c","password":"pw"})");
  EXPECT_EQ(reqs[1].header("Content-Type"), "application/json");

  State st = current();
  EXPECT_EQ(st.Token, "T-1");
  // The stored name is the answer's email, trimmed and lower-cased.
  EXPECT_EQ(st.Email, "user@example.com");
  // Welcome stays false because login is neither verify path.
  EXPECT_FALSE(st.Welcome);
  std::string saved = test::slurp(joinPath(dataDir(), "state.json"));
  EXPECT_NE(saved.find("tok_enc"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("T-1"), std::string::npos) << "the token is stored protected only";

  // Later requests carry the session.
  answerAlways(200, R"({"days":30})");
  // Later requests send the stored token as a Bearer header.
  EXPECT_EQ(call("GET", "/api/me", ""), R"({"_status":200,"days":30})");
  EXPECT_EQ(received().back().header("Authorization"), "Bearer T-1");
}

// A session from an answer of megabytes keeps a bounded token and account name, cut whole
// characters at a time, so that the state file stays small; the page sees no token either way.
TEST_F(Relay, HugeSessionFieldsAreCutWhereTheyAreKept) {
  const std::string token(3'000'000, 'T');
  std::string name;
  // 200,000 two-byte characters make 400,000 bytes of name.
  for (int i = 0; i < 200'000; ++i) name += "\xd8\xae";  // two bytes per character
  answerAlways(200, R"({"token":")" + token + R"(","email":")" + name + "\"}");
  std::string out = call("POST", "/api/auth/verify", R"({"code":"1"})");
  EXPECT_EQ(out.find("TTT"), std::string::npos);
  EXPECT_NE(out.find(R"("logged_in":true)"), std::string::npos);
  State st = current();
  EXPECT_EQ(st.Token, token.substr(0, 8192));
  // 254 bytes is exactly 127 whole two-byte characters, so this cut splits nothing.
  EXPECT_EQ(st.Email, name.substr(0, 254));
  EXPECT_LT(test::slurp(joinPath(dataDir(), "state.json")).size(), 16'384u);

  // Below the bounds, nothing is cut.
  answerAlways(200, R"({"token":")" + token.substr(0, 8192) + R"(","email":")" +
                        std::string(254, 'e') + "\"}");
  call("POST", "/api/auth/verify", R"({"code":"1"})");
  st = current();
  EXPECT_EQ(st.Token.size(), 8192u);
  EXPECT_EQ(st.Email, std::string(254, 'e'));
  // A cut that would split a character leaves it out.
  answerAlways(200, R"({"token":"T","email":")" + std::string(253, 'e') + "\xd8\xae\"}");
  call("POST", "/api/auth/verify", R"({"code":"1"})");
  EXPECT_EQ(current().Email, std::string(253, 'e'));
}

// A challenge is fetched only when the method is POST and the decoded path equals one of the five
// paths exactly.
TEST_F(Relay, ProofOfWorkOnlyForPostsToTheFivePaths) {
  answer(withChallenge(200, "{}"));
  // GET to a PoW path, verify (not in the list) and a longer path under login: none of them
  // fetches a challenge.
  call("GET", "/api/auth/login");
  call("POST", "/api/auth/verify", R"({"code":"1"})");
  call("POST", "/api/auth/login/extra", "{}");
  for (auto r : received()) EXPECT_NE(r.target, "/api/captcha") << "unexpected challenge";
  auto reqs = received();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json") << "page requests carry JSON";
  EXPECT_TRUE(reqs[0].body.empty());

  for (std::string path :
       {"/api/auth/register", "/api/auth/resend", "/api/auth/forgot", "/api/auth/phone/send"}) {
    std::size_t before = received().size();
    // A body that is not an object contributes nothing, so only the captcha is sent.
    call("POST", path, "[1,2]");  // not an object: only the captcha goes out
    auto now = received();
    ASSERT_EQ(now.size(), before + 2) << path;
    EXPECT_EQ(now[before].target, "/api/captcha");
    EXPECT_EQ(now[before + 1].body, R"({"captcha":{"c":"abc","n":"181"}})") << path;
  }
  // A page body beyond 64 KiB is cut, no longer parses, and leaves only the captcha.
  call("POST", "/api/auth/login", R"({"email":"a@b.c","pad":")" + std::string(70'000, 'x') + "\"}");
  EXPECT_EQ(received().back().body, R"({"captcha":{"c":"abc","n":"181"}})");
}

// The cases are: a non-200 status, an empty or missing "c", fractional bits, a non-string "c", an
// array, null and non-JSON. Each ends the request with "_status" -1 after the challenge fetch
// alone.
TEST_F(Relay, UnusableChallengeStopsTheRequest) {
  struct Case {
    int status;
    std::string challenge;
  };
  for (const auto& c : std::vector<Case>{{500, R"({"c":"abc","bits":8})"},
                                         {200, R"({"c":"","bits":8})"},
                                         {200, R"({"bits":8})"},
                                         {200, R"({"c":"abc","bits":8.5})"},
                                         {200, R"({"c":5,"bits":8})"},
                                         {200, R"(["abc",8])"},
                                         {200, "null"},
                                         {200, "<html>"}}) {
    std::size_t before = received().size();
    // The handler refers to the loop's current case, and it is invoked only during the call below.
    answer([&](const RawRequest&, Reply& r) { r.write(httpResponse(c.status, c.challenge)); });
    EXPECT_EQ(call("POST", "/api/auth/login", R"({"email":"a@b.c"})"), R"({"_status":-1})")
        << c.challenge;
    auto now = received();
    ASSERT_EQ(now.size(), before + 1) << c.challenge;
    EXPECT_EQ(now.back().target, "/api/captcha");
  }
  // Keys of the challenge match regardless of case; other keys are ignored.
  answer(withChallenge(200, "{}", R"({"C":"abc","Bits":4,"ttl":60})"));
  call("POST", "/api/auth/forgot", R"({"captcha":"page's own","email":"x@y.z"})");
  EXPECT_EQ(received().back().body, R"({"captcha":{"c":"abc","n":"3"},"email":"x@y.z"})");
}

TEST_F(Relay, AnswersThatAreNotObjectsBecomeEmpty) {
  struct Case {
    int status;
    std::string body, type, reply;
  };
  for (const auto& c : std::vector<Case>{
           {200, "[1,2,3]", "application/json", R"({"_status":200})"},
           {502, "<html>Bad gateway</html>", "text/html", R"({"_status":502})"},
           {204, "", "", R"({"_status":204})"},
           {200, "null", "application/json", R"({"_status":200})"},
           {200, R"({"a":1} trailing)", "application/json", R"({"_status":200})"},
           {200, "{\"a\":" + std::string(5000, '[') + std::string(5000, ']') + "}", "",
            R"({"_status":200})"},
           {418, R"({"_status":"mine","error":"teapot"})", "",
            R"({"_status":418,"error":"teapot"})"},
       }) {
    answerAlways(c.status, c.body, c.type);
    EXPECT_EQ(call("GET", "/api/app/config"), c.reply) << c.body.substr(0, 40);
  }
}

TEST_F(Relay, NumbersComeBackAsDoubles) {
  answerAlways(200, R"({"n":[1,-0,2.50,1e21,1e20,0.000001,0.0000001,123456789012345678,1.0],)"
                    R"("z":{"b":true,"a":"<&>"}})");
  EXPECT_EQ(call("GET", "/api/plans"),
            R"({"_status":200,"n":[1,0,2.5,1e+21,100000000000000000000,0.000001,1e-7,)"
            R"(123456789012345680,1],"z":{"a":"\u003c\u0026\u003e","b":true}})");
}

TEST_F(Relay, TokenRule) {
  struct Case {
    std::string path, body, answer;
    std::string token, email;
    bool welcome;
  };
  for (const auto& c : std::vector<Case>{
           {"/api/auth/verify", R"({"email":"A@B.c","code":"1"})", R"({"token":"t1"})", "t1",
            "a@b.c", true},
           {"/api/auth/phone/verify", R"({"phone":" 0912 ","code":"1"})",
            R"({"token":"t2","new":true})", "t2", "0912", true},
           {"/api/auth/phone/verify", R"({"phone":"0912"})", R"({"token":"t3","new":"true"})", "t3",
            "0912", false},
           {"/api/auth/verify", R"({"email":"","phone":"0935"})", R"({"token":"t4","email":""})",
            "t4", "0935", true},
           {"/api/other", R"({"email":5})", R"({"token":"t5"})", "t5", "", false},
       }) {
    {
      MutexLock lock(ctx.stateMu);
      test::stateOf(ctx) = State{};
      test::stateOf(ctx).Email = "old@x.io";
    }
    answerAlways(200, c.answer);
    std::string out = call("POST", c.path, c.body);
    json reply = json::parse(out);
    EXPECT_FALSE(reply.contains("token")) << c.path;
    EXPECT_EQ(reply.value("logged_in", false), true) << c.path;
    State st = current();
    EXPECT_EQ(st.Token, c.token);
    EXPECT_EQ(st.Email, c.email) << c.answer;
    EXPECT_EQ(st.Welcome, c.welcome) << c.path << " " << c.answer;
  }
}

// An empty, numeric or null token leaves the answer untouched: no "logged_in" is added and no
// token is stored.
TEST_F(Relay, TokensThatAreNotNonEmptyStringsOpenNoSession) {
  for (std::string answerText : {R"({"token":""})", R"({"token":42})", R"({"token":null})"}) {
    answerAlways(200, answerText);
    json reply = json::parse(call("POST", "/api/auth/verify", R"({"email":"a@b.c"})"));
    EXPECT_TRUE(reply.contains("token")) << answerText;
    EXPECT_FALSE(reply.contains("logged_in"));
    EXPECT_EQ(current().Token, "");
    EXPECT_FALSE(current().Welcome);
  }
}

TEST_F(Relay, UnauthorisedDropsTheSessionOnAccountPathsOnly) {
  answerAlways(401, R"({"error":"unauthorized"})");
  signIn("tok");
  // "/api/seller/me" does not start with "/api/me", so the 401 keeps the session.
  EXPECT_EQ(call("GET", "/api/seller/me"), R"({"_status":401,"error":"unauthorized"})");
  EXPECT_EQ(current().Token, "tok");
  EXPECT_EQ(received().back().header("Authorization"), "Bearer tok");
  // The prefix check also covers POSTs under "/api/me/"; only the token is cleared, and the state
  // is saved.
  call("POST", "/api/me/phone/send", R"({"phone":"0912"})");
  EXPECT_EQ(current().Token, "");
  EXPECT_EQ(current().Email, "me@x.io") << "only the token goes";
  EXPECT_NE(test::slurp(joinPath(dataDir(), "state.json")), "<missing>");

  signIn("tok2");
  answerAlways(403, R"({"error":"blocked"})");
  call("GET", "/api/me");
  EXPECT_EQ(current().Token, "tok2") << "403 keeps the session";
  answerAlways(401, "{}");
  // The query is not part of req.path, so "/api/me?x=1" still drops the session.
  call("GET", "/api/me?x=1");
  EXPECT_EQ(current().Token, "");
  // Signed out, a 401 changes nothing and goes out without a token.
  call("GET", "/api/me");
  // The session is dropped only when a token was sent. Signed out, no Authorization header goes
  // out.
  EXPECT_FALSE(received().back().hasHeader("Authorization"));
}

TEST_F(Relay, ReceiptUpload) {
  answerAlways(200, R"({"status":"review"})");
  signIn("tok");
  // Exactly 6,291,456 bytes is accepted; only a larger body is refused.
  std::string image(6'291'456, '\x89');
  EXPECT_EQ(call("POST", "/api/c2c/order/42/receipt?x=1", image, "image/png"),
            R"({"_status":200,"status":"review"})");
  auto r = received().back();
  // A receipt goes out on the encoded path without its query, with the page's image type and the
  // session token.
  EXPECT_EQ(r.target, "/api/c2c/order/42/receipt");
  EXPECT_EQ(r.header("Content-Type"), "image/png");
  EXPECT_EQ(r.header("Authorization"), "Bearer tok");
  EXPECT_EQ(r.body.size(), image.size());
  EXPECT_TRUE(r.body == image);

  std::size_t before = received().size();
  image.push_back('x');
  EXPECT_EQ(call("POST", "/api/c2c/order/42/receipt", image, "image/webp"),
            R"({"_status":413,"error":"too_big"})");
  // The type must match one of the three strings exactly. Parameters, upper case, other image
  // types and an empty type are all refused.
  for (std::string type : {"image/jpeg; charset=x", "IMAGE/JPEG", "image/gif", ""})
    EXPECT_EQ(call("POST", "/api/c2c/order/7/receipt", "img", type),
              R"({"_status":400,"error":"bad_image"})")
        << type;
  EXPECT_EQ(received().size(), before) << "rejected receipts never reach the service";

  // A session in a receipt's answer is not taken.
  answerAlways(200, R"({"token":"sneaky"})");
  EXPECT_EQ(call("POST", "/api/c2c/order/7/receipt", "img", "image/jpeg"),
            R"({"_status":200,"token":"sneaky"})");
  EXPECT_EQ(current().Token, "tok");
}

// A body the server already cut is refused as too big, whatever its size.
TEST_F(Relay, ReceiptCutByTheServerIsTooBig) {
  HttpRequest req;
  req.method = "POST";
  req.path = req.target = "/api/c2c/order/1/receipt";
  req.headers = {{"Content-Type", "image/jpeg"}};
  req.body = "partial";
  req.bodyTruncated = true;
  HttpResponse res;
  relayAPI(ctx, endpoint(), req, res);
  EXPECT_EQ(res.body, "{\"_status\":413,\"error\":\"too_big\"}\n");
}

// These paths are not treated as receipt paths. They go out as ordinary requests: JSON content
// type and a body cut to 65,536 bytes.
TEST_F(Relay, NonNumericOrderIsAnOrdinaryRequest) {
  answerAlways(200, "{}");
  std::string big(70'000, 'a');
  for (const char* path :
       {"/api/c2c/order/4x/receipt", "/api/c2c/order/%20/receipt", "/api/c2c/order/-1/receipt",
        "/api/c2c/order/1/2/receipt", "/api/c2c/order/12/receipt/", "/api/c2c/orders/1/receipt",
        "/api/c2c/order/receipt"}) {
    call("POST", path, big, "image/png");
    auto r = received().back();
    EXPECT_EQ(r.header("Content-Type"), "application/json") << path;
    EXPECT_EQ(r.body, big.substr(0, 65'536)) << path;
  }
}

// A closed connection gives -1 both for an ordinary request and for a login, whose challenge fetch
// fails first.
TEST_F(Relay, UnreachableOrSilentServiceIsMinusOne) {
  answer([](const RawRequest&, Reply& r) { r.close(); });
  EXPECT_EQ(call("GET", "/api/dns"), R"({"_status":-1})");
  EXPECT_EQ(call("POST", "/api/auth/login", "{}"), R"({"_status":-1})");
  // A service that never answers holds the request only for the time-out.
  wait_ = std::chrono::seconds(1);
  answer([](const RawRequest&, Reply& r) { r.waitStop(std::chrono::seconds(60)); });
  EXPECT_EQ(call("GET", "/api/dns"), R"({"_status":-1})");
  EXPECT_EQ(call("POST", "/api/auth/login", "{}"), R"({"_status":-1})");
}

TEST_F(Relay, AnyMethodAndQueryPassThrough) {
  answerAlways(200, "{}");
  call("DELETE", "/api/support?after=12&x=%20y");
  auto r = received().back();
  EXPECT_EQ(r.method, "DELETE");
  EXPECT_EQ(r.target, "/api/support?after=12&x=%20y");
}

// The path goes to the service as the page sent it, still encoded; one that leaves "/api/"
// when decoded (once or more) and normalised is refused before anything is sent.
TEST_F(Relay, PathsAreForwardedEncodedAndMustStayUnderApi) {
  // Refused targets reach a parent of "/api/" after decoding and dot removal. "%2525252525252e"
  // has six "25" layers: the fifth decode still changes the path, so it exceeds kDecodeRounds (4)
  // and is refused. "/apix/../api" normalises to "/api", which lacks the trailing slash.
  answerAlways(200, R"({"ok":true})");
  for (std::string target : {
           "/api/%2e%2e/admin",
           "/api/%2E%2e/%2e%2e/local/quit",
           "/api/%252e%252e/admin",
           "/api/%25252e%25252e/admin",
           "/api/%2525252525252e%2525252525252e/admin",
           "/api/..%2fadmin",
           "/api%2f..%2fadmin",
           "/api/x/..%2f..%2fadmin",
           "/api/..%5cadmin",
           "/api/..\\admin",
           "/api/../admin",
           "/api/./../admin?x=1",
           "/api/me%3f/../../admin",
           "/api/..",
           "/api/%2e%2e",
           "/api/%252e%252e",
           "/apix/../api",
       }) {
    EXPECT_EQ(call("GET", target), R"({"_status":400,"error":"bad_path"})") << target;
    EXPECT_EQ(call("POST", target, "{}"), R"({"_status":400,"error":"bad_path"})") << target;
  }
  // The path check runs before the receipt branch, so receipt paths are refused too.
  EXPECT_EQ(call("POST", "/api/%2e%2e/c2c/order/1/receipt", "img", "image/png"),
            R"({"_status":400,"error":"bad_path"})");
  // No refused target produced any request to the service.
  EXPECT_TRUE(received().empty()) << received().front().target;

  // These targets decode to paths under "/api/", for example "%31/../2" becomes
  // "/api/c2c/order/2". They are forwarded byte for byte as sent.
  for (std::string target : {
           "/api/me%3fx=1",
           "/api/support%23top?after=5",
           "/api/c2c/order/%31/../2",
           "/api/a/../me",
           "/api/x/%2e%2e/me",
           "/api/%41pi",
       }) {
    EXPECT_EQ(call("GET", target), R"({"_status":200,"ok":true})") << target;
    EXPECT_EQ(received().back().target, target);
  }
  // A receipt's path goes out encoded too, without its query.
  call("POST", "/api/c2c/order/%34%32/receipt?x=1", "img", "image/jpeg");
  EXPECT_EQ(received().back().target, "/api/c2c/order/%34%32/receipt");
  EXPECT_EQ(received().back().header("Content-Type"), "image/jpeg");
}

// Paths that another server may read as "/admin" (a backslash as a separator, merged empty
// segments, path parameters, overlong UTF-8 for the dots) are refused, whatever the method and
// on a receipt path too; only the path counts, not the query.
TEST_F(Relay, PathsThatServersReadTwoWaysAreRefused) {
  // The cases are: backslashes as sent or after one or two decodes, ";", "//", overlong UTF-8 for
  // '.', and a lone 0xff byte. A valid two-byte character, a trailing slash, and these characters
  // in the query are all forwarded.
  answerAlways(200, R"({"ok":true})");
  const std::string refused = R"({"_status":400,"error":"bad_path"})";
  struct Case {
    std::string target;
    bool forwarded;
  } cases[] = {
      {"/api/%5c..%5cadmin", false},
      {"/api/x/%5c%2e%2e%5c%2e%2e%5cadmin", false},
      {"/api/..;/admin", false},
      {"/api/%c0%ae%c0%ae/admin", false},
      {"/api/me;x=1", false},
      {"/api/x%3b/me", false},
      {"/api//me", false},
      {"/api/x%2f%2fme", false},
      {"/api/c2c/order//receipt", false},
      {"/api/%255c..%255cadmin", false},
      {"/api/%e0%80%ae/me", false},
      {"/api/%ff/me", false},
      {"/api/me", true},
      {"/api/support?after=5;x=\\//", true},
      {"/api/c2c/order/42/receipt", true},
      {"/api/referral/apply", true},
      {"/api/x/", true},
      {"/api/%d8%a7", true},
  };
  for (const Case& c : cases) {
    for (const char* method : {"GET", "POST", "PUT", "DELETE"}) {
      std::size_t before = received().size();
      // Every method sends an image body. A POST to the receipt path therefore takes the raw-image
      // branch; the others go as ordinary requests.
      std::string got = call(method, c.target, "img", "image/png");
      if (c.forwarded) {
        EXPECT_NE(got, refused) << method << " " << c.target;
        // Forwarded targets produce exactly one request each; none of these paths needs a
        // challenge.
        ASSERT_EQ(received().size(), before + 1) << method << " " << c.target;
      } else {
        EXPECT_EQ(got, refused) << method << " " << c.target;
        EXPECT_EQ(received().size(), before) << method << " " << c.target;
      }
    }
  }
}

}  // namespace
}  // namespace vx
