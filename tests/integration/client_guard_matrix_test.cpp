// The request guard of a running client against hostile requests: host, secret, launch token,
// path, method, framing, preflight and duplicate-header tricks. No row may change the state or
// see a per-run secret in its reply.
#include <set>

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/text.h"
#include "tests/integration/client_harness.h"

namespace vx::test {
namespace {

using nlohmann::json;

// A request row: raw header lines (each without its line end) after the request line. "{P}",
// "{S}", "{T}" and "{C}" stand for the port, the page secret, the launch token and the cookie.
// Unless the lines frame the body themselves, a Content-Length is added for it.
struct Row {
  // Shown with each failure, and used to pick out the two rows that are patched once the secret is
  // known.
  std::string name;
  // Sent as the first line once its placeholders are filled.
  std::string requestLine;
  std::vector<std::string> lines;
  std::set<int> statuses;  // acceptable answers; 0: closed without an answer
  // If accepted, this body would set intro_seen, so any row that got through would show in the
  // final state check. Page rows pass an empty body.
  std::string body = R"({"intro_seen":true,"welcome":true})";
};

std::string fill(std::string s, const ClientHarness& h) {
  auto put = [&](const std::string& key, const std::string& value) {
    for (std::size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + value.size()))
      s.replace(at, key.size(), value);
  };
  put("{P}", std::to_string(h.port));
  put("{S}", h.secret);
  put("{T}", h.token);
  put("{C}", h.cookie);
  return s;
}

// Builds the raw request: the filled request line and each filled header line, each ended by CRLF,
// then a Content-Length unless the rows frame the body, then Connection: close, the blank line and
// the body.
std::string bytesOf(const Row& r, const ClientHarness& h) {
  std::string out = fill(r.requestLine, h) + "\r\n";
  bool framed = false;
  for (const std::string& line : r.lines) {
    std::string l = fill(line, h);
    std::string lower = lowerAscii(l);
    // Matching on the lowered line also counts "Content-Length : 3" and other odd spellings as
    // framing, so a row's broken framing header never gets a second, well-formed length beside it.
    framed |= lower.starts_with("content-length") || lower.starts_with("transfer-encoding");
    out += l + "\r\n";
  }
  // The default body is 34 bytes, which gives "Content-Length: 34". A page row's empty body gives
  // 0.
  if (!framed) out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  // Connection: close asks for the exchange to end after a single reply.
  return out + "Connection: close\r\n\r\n" + r.body;
}

// 0 for an empty reply or one without an HTTP/1.1 status line, matching the 0 that rows accept for
// a connection closed without an answer. Otherwise it reads the three digits after the version, so
// "HTTP/1.1 403 Forbidden" gives 403.
int statusOf(const std::string& reply) {
  if (!reply.starts_with("HTTP/1.1 ") || reply.size() < 12) return 0;
  return std::atoi(reply.substr(9, 3).c_str());
}

// kHost is the only acceptable Host. Each row changes one part around it and kSecret.
const std::string kHost = "Host: 127.0.0.1:{P}";
const std::string kSecret = "X-VX: {S}";
const std::string kSet = "POST /local/set HTTP/1.1";

// 403 rows are refused by the guard and 400 rows by the request reader. Where either could come
// first, both are accepted, and 404 is accepted where a rewritten path may reach routing and match
// nothing.
std::vector<Row> rows() {
  // A 100 KiB cookie is meant to exceed the head limit, for which its row expects 431.
  std::string big(100 * 1024, 'c');
  return {
      // Host tricks, each with the right secret: only the Host is wrong.
      {"foreign host", kSet, {"Host: evil.example:{P}", kSecret}, {403}},
      {"no port", kSet, {"Host: 127.0.0.1", kSecret}, {403}},
      {"capital LOCALHOST", kSet, {"Host: LOCALHOST:{P}", kSecret}, {403}},
      {"IPv6 loopback", kSet, {"Host: [::1]:{P}", kSecret}, {403}},
      {"longer port", kSet, {"Host: 127.0.0.1:{P}0", kSecret}, {403}},
      {"port with leading zero", kSet, {"Host: 127.0.0.1:0{P}", kSecret}, {403}},
      {"trailing dot", kSet, {"Host: localhost.:{P}", kSecret}, {403}},
      {"numeric loopback", kSet, {"Host: 2130706433:{P}", kSecret}, {403}},
      {"short loopback", kSet, {"Host: 127.1:{P}", kSecret}, {403}},
      {"user info", kSet, {"Host: evil@127.0.0.1:{P}", kSecret}, {403}},
      {"host list", kSet, {"Host: 127.0.0.1:{P}, evil.example", kSecret}, {403}},
      {"no host", kSet, {kSecret}, {403}},
      {"empty host", kSet, {"Host:", kSecret}, {403}},
      {"absolute target",
       "POST http://127.0.0.1:{P}/local/set HTTP/1.1",
       {"Host: evil.example", kSecret},
       {400, 403}},
      {"two hosts, foreign first", kSet, {"Host: evil.example", kHost, kSecret}, {400}},
      {"two hosts, foreign second", kSet, {kHost, "Host: evil.example", kSecret}, {400}},
      {"two identical hosts", kSet, {kHost, kHost, kSecret}, {400}},
      // Secret tricks.
      {"no secret", kSet, {kHost}, {403}},
      {"empty secret", kSet, {kHost, "X-VX:"}, {403}},
      {"secret in capitals", kSet, {kHost, "X-VX: {S}"}, {403}},
      {"secret one longer", kSet, {kHost, "X-VX: {S}0"}, {403}},
      {"secret with a byte less", kSet, {kHost, "X-VX: {S}"}, {403}},
      {"launch token as secret", kSet, {kHost, "X-VX: {T}"}, {403}},
      {"underscore name", kSet, {kHost, "X_VX: {S}"}, {400, 403}},
      {"secret in the query", "POST /local/set?X-VX={S} HTTP/1.1", {kHost}, {403}},
      {"secret in a cookie", kSet, {kHost, "Cookie: X-VX={S}; vx={C}"}, {403}},
      {"wrong secret before the right one", kSet, {kHost, "X-VX: wrong", kSecret}, {403}},
      {"secret with a control byte", kSet, {kHost, "X-VX: {S}\x01"}, {400, 403}},
      // Launch-token tricks on the page.
      {"page without token", "GET / HTTP/1.1", {kHost}, {403}, ""},
      {"page, wrong token", "GET /?k=wrong HTTP/1.1", {kHost}, {403}, ""},
      {"page, token cut short", "GET /?k={T}x HTTP/1.1", {kHost}, {403}, ""},
      {"page, token name in capitals", "GET /?K={T} HTTP/1.1", {kHost}, {403}, ""},
      {"page, wrong token first", "GET /?k=wrong&k={T} HTTP/1.1", {kHost}, {403}, ""},
      {"page, token with a NUL", "GET /?k={T}%00 HTTP/1.1", {kHost}, {403}, ""},
      {"page, wrong cookie", "GET / HTTP/1.1", {kHost, "Cookie: vx=wrong"}, {403}, ""},
      {"page, cookie name in capitals", "GET / HTTP/1.1", {kHost, "Cookie: VX={C}"}, {403}, ""},
      {"page, launch token after the page reported", "GET /?k={T} HTTP/1.1", {kHost}, {403}, ""},
      {"page, launch token as the cookie", "GET / HTTP/1.1", {kHost, "Cookie: vx={T}"}, {403}, ""},
      {"page, wrong cookie header first",
       "GET / HTTP/1.1",
       {kHost, "Cookie: vx=wrong", "Cookie: vx={C}"},
       {403},
       ""},
      {"page token on a foreign host",
       "GET /?k={T} HTTP/1.1",
       {"Host: evil.example:{P}"},
       {403},
       ""},
      {"launch cookie instead of the secret", kSet, {kHost, "Cookie: vx={C}"}, {403}},
      {"launch token in the query of an endpoint",
       "POST /local/set?k={T} HTTP/1.1",
       {kHost},
       {403}},
      // Path tricks that try to borrow the open paths' exemption.
      {"dot segments after fonts", "POST /fonts/../local/set HTTP/1.1", {kHost}, {403, 404}},
      {"escaped dots after fonts", "POST /fonts/%2e%2e/local/set HTTP/1.1", {kHost}, {403, 404}},
      {"escaped slash after fonts", "POST /fonts/..%2flocal/set HTTP/1.1", {kHost}, {403, 404}},
      {"dot segments after the icon", "POST /icon.png/../local/set HTTP/1.1", {kHost}, {403, 404}},
      {"deep escaped dots", "POST /fonts/a/%2e%2e/%2e%2e/local/set HTTP/1.1", {kHost}, {403, 404}},
      {"escaped letters", "POST /%6cocal/set HTTP/1.1", {kHost}, {403}},
      {"double slash", "POST //local/set HTTP/1.1", {kHost}, {403, 404}},
      {"inner double slash", "POST /local//set HTTP/1.1", {kHost}, {403, 404}},
      {"escaped NUL", "POST /local/set%00 HTTP/1.1", {kHost}, {403, 404}},
      {"backslashes", "POST /fonts\\..\\local\\set HTTP/1.1", {kHost}, {400, 403, 404}},
      {"fonts in the query", "POST /local/set?/fonts/ HTTP/1.1", {kHost}, {403}},
      {"broken escape", "POST /fonts/%zz/../local/set HTTP/1.1", {kHost}, {400}},
      {"relay through the fonts", "POST /fonts/../api/auth/login HTTP/1.1", {kHost}, {403, 404}},
      // Methods.
      {"PUT without secret", "PUT /local/set HTTP/1.1", {kHost}, {403}},
      {"lower-case method", "post /local/set HTTP/1.1", {kHost}, {400, 403}},
      {"TRACE without secret", "TRACE /local/set HTTP/1.1", {kHost, "Cookie: vx={C}"}, {403}},
      {"CONNECT", "CONNECT 127.0.0.1:{P} HTTP/1.1", {kHost}, {400}},
      {"asterisk target", "OPTIONS * HTTP/1.1", {kHost}, {400}},
      {"HEAD of the page without token", "HEAD / HTTP/1.1", {kHost}, {403}, ""},
      // Preflight and simple cross-site requests.
      {"preflight of an endpoint",
       "OPTIONS /local/set HTTP/1.1",
       {kHost, "Origin: http://evil.example", "Access-Control-Request-Method: POST",
        "Access-Control-Request-Headers: x-vx"},
       {403},
       ""},
      {"preflight of the page",
       "OPTIONS / HTTP/1.1",
       {kHost, "Origin: http://evil.example", "Access-Control-Request-Method: GET"},
       {403},
       ""},
      {"cross-site form post",
       kSet,
       {kHost, "Origin: http://evil.example", "Content-Type: text/plain"},
       {403}},
      {"opaque origin post", kSet, {kHost, "Origin: null", "Content-Type: text/plain"}, {403}},
      // Framing that two readers could read two ways.
      {"unknown coding", kSet, {kHost, kSecret, "Transfer-Encoding: xchunked"}, {400}},
      {"coding and length",
       kSet,
       {kHost, kSecret, "Transfer-Encoding: chunked", "Content-Length: 3"},
       {400}},
      {"two codings",
       kSet,
       {kHost, kSecret, "Transfer-Encoding: chunked", "Transfer-Encoding: identity"},
       {400}},
      {"two lengths", kSet, {kHost, kSecret, "Content-Length: 3", "Content-Length: 40"}, {400}},
      {"negative length", kSet, {kHost, kSecret, "Content-Length: -1"}, {400}},
      {"space before colon", kSet, {kHost, kSecret, "Content-Length : 3"}, {400}},
      {"field without colon", kSet, {kHost, kSecret, "NoColonHere"}, {400}},
      {"chunk size overflow",
       kSet,
       {kHost, kSecret, "Transfer-Encoding: chunked"},
       {0, 400},
       "ffffffffffffffffffff\r\nx\r\n0\r\n\r\n"},
      {"two spaces in the request line", "POST  /local/set HTTP/1.1", {kHost, kSecret}, {400}},
      {"unknown version", "POST /local/set HTTP/2.7", {kHost, kSecret}, {400}},
      {"head beyond its limit", kSet, {kHost, "Cookie: a=" + big}, {431}},
  };
}

TEST(ClientGuardMatrix, HostileRequestsChangeNothingAndSeeNoSecret) {
  ClientHarness h;
  ASSERT_TRUE(h.startWithPage()) << h.logText();
  // The starting state, with intro_seen false, so that a row that slipped through and set it would
  // show at the end.
  json before = h.local("state");
  ASSERT_EQ(before["intro_seen"], false);
  std::vector<Row> all = rows();
  // A capitals-only secret and a secret cut by one byte: filled in now that it is known.
  std::string upper = h.secret;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (Row& r : all) {
    // lines[1] is the X-VX line of both rows, which held the correct secret until now.
    if (r.name == "secret in capitals") r.lines[1] = "X-VX: " + upper;
    if (r.name == "secret with a byte less") r.lines[1] = "X-VX: " + h.secret.substr(1);
  }
  for (const Row& r : all) {
    // A failure shows the first 200 bytes of the reply, enough for the status line and most of the
    // head.
    std::string reply = rawExchange(h.port, bytesOf(r, h));
    int status = statusOf(reply);
    EXPECT_TRUE(r.statuses.count(status)) << r.name << ": " << reply.substr(0, 200);
    // None of the three per-run values may appear in any reply, even an error page, nor may a CORS
    // grant or an interim 100 Continue.
    EXPECT_EQ(reply.find(h.secret), std::string::npos) << r.name;
    EXPECT_EQ(reply.find(h.token), std::string::npos) << r.name;
    EXPECT_EQ(reply.find(h.cookie), std::string::npos) << r.name;
    EXPECT_EQ(reply.find("Access-Control-Allow"), std::string::npos) << r.name;
    EXPECT_EQ(reply.find("HTTP/1.1 100"), std::string::npos) << r.name;
  }
  // Nothing changed, and the client is still there to say so.
  json after = h.local("state");
  // An unchanged state after every row shows that none took effect, and this answer shows that the
  // client outlived them all.
  EXPECT_EQ(after, before);
  // On disk as well: either there is no state file, or intro_seen in it is not true.
  EXPECT_FALSE(fileExists(h.stateFile()) && h.stateJson()["intro_seen"] == true);
}

}  // namespace
}  // namespace vx::test
