// A request head from a local program, as the loopback server reads it, then the guard and the
// route table over a small page tree. What must hold for any head:
//   - /api/ and /local/ handlers run only for a request that carried the page secret;
//   - a request is admitted only with the exact Host of the listener;
//   - the page secret and the cookie's value leave only towards a request that held the launch
//     token (and only before the page first reported) or the cookie; the token never leaves;
//   - no route may read more body than the largest one allows;
//   - a head within the size limit reads the same whatever the limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/context/context.h"
#include "client/server/guard.h"
#include "client/server/server.h"
#include "client/server/server_root.h"
#include "fuzz/fuzz_check.h"
#include "platform/text.h"

namespace {

constexpr std::string_view kSecret = "9f86d081884c7d659a2feaa0c55ad015";
constexpr std::string_view kToken = "3c59dc048e8850243be8079a5c74d079";
constexpr std::string_view kCookie = "b6d767d2f8ed5d21a44b0e5886680cb9";
constexpr int kPort = 48123;
constexpr std::size_t kLargestBody = 6'291'457;

const vx::UiTree& pageTree() {
  static const vx::UiTree tree({{"index.html", "<html><script>SECRET=\"__GMOSVK__\"</script>"},
                                {"icon.png", "\x89PNG\r\n\x1a\n"},
                                {"fonts/vazirmatn_regular.ttf", "\x00\x01\x00\x00"}});
  return tree;
}

// The input with every %XX escape decoded, wherever it stands: a generous view of what a request
// could have said, whatever part of it the server reads.
std::string unescapedEverywhere(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && vx::hexValue(in[i + 1]) >= 0 &&
        vx::hexValue(in[i + 2]) >= 0) {
      out += static_cast<char>(vx::hexValue(in[i + 1]) * 16 + vx::hexValue(in[i + 2]));
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

bool replyHolds(const vx::HttpResponse& res, std::string_view text) {
  if (res.payload().find(text) != std::string_view::npos) return true;
  for (const auto& [name, value] : res.headers)
    if (value.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  vx::HttpRequest req;
  vx::ServerLimits limits;
  vx::HeadParse parsed = vx::parseRequestHead(bytes, limits.maxHeadBytes, req);
  // Too large: beyond the head limit, or holding a field longer than the parser holds.
  constexpr std::size_t kLongestField = 65'533;
  if (parsed == vx::HeadParse::TooLarge)
    VX_FUZZ_CHECK(size > limits.maxHeadBytes || size > kLongestField);
  // The same bytes under a small head limit, which inputs of this size do reach: refused as too
  // large only when they fill the limit, and otherwise read exactly as before. (A head that is
  // malformed anyway may be called too large once it reaches the limit exactly.)
  constexpr std::size_t kSmallLimit = 256;
  vx::HttpRequest small;
  vx::HeadParse smallParsed = vx::parseRequestHead(bytes, kSmallLimit, small);
  if (smallParsed == vx::HeadParse::TooLarge) {
    VX_FUZZ_CHECK(size >= kSmallLimit);
  } else {
    VX_FUZZ_CHECK(smallParsed == parsed);
    VX_FUZZ_CHECK(small.method == req.method && small.target == req.target &&
                  small.path == req.path && small.headers == req.headers);
  }
  if (parsed != vx::HeadParse::Complete) return 0;
  VX_FUZZ_CHECK(!req.path.empty() && req.path.front() == '/');

  // Whether the page has reported yet, taken from the input so that both halves are searched.
  bool reported = size % 2 == 1;
  vx::ClientContext ctx;
  ctx.pageSecret = std::string(kSecret);
  ctx.launchToken = std::string(kToken);
  ctx.launchCookie = std::string(kCookie);
  ctx.localPort = kPort;
  ctx.heartbeatSeen = reported;
  vx::HttpResponse res;
  vx::HeadVerdict verdict = vx::guardHead(ctx, req, res);
  bool reachedHandler = false;
  if (verdict.admit) {
    std::string port = std::to_string(kPort);
    VX_FUZZ_CHECK(bytes.find("127.0.0.1:" + port) != std::string_view::npos ||
                  bytes.find("localhost:" + port) != std::string_view::npos);
    VX_FUZZ_CHECK(verdict.bodyLimit <= kLargestBody);
    vx::Handler mark = [&](const vx::HttpRequest&, vx::HttpResponse& r) {
      reachedHandler = true;
      r.status = 200;
    };
    // As the server runs them: the quick handler first, the full one when it declines.
    vx::Route route = vx::routes(ctx, pageTree(), mark, vx::quickRoute(mark));
    if (!route.quick(req, res)) route.full(req, res);
  } else {
    VX_FUZZ_CHECK(res.status == 403);
  }
  if (verdict.trusted || reachedHandler)
    VX_FUZZ_CHECK(bytes.find(kSecret) != std::string_view::npos);
  VX_FUZZ_CHECK(!replyHolds(res, kToken));
  if (replyHolds(res, kSecret) || replyHolds(res, kCookie)) {
    bool heldCookie = bytes.find(kCookie) != std::string_view::npos;
    bool heldToken = unescapedEverywhere(bytes).find(kToken) != std::string::npos;
    VX_FUZZ_CHECK(heldCookie || (heldToken && !reported));
  }
  return 0;
}
