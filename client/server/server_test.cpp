// The loopback server under hostile and heavy use: the head check before any body, body caps,
// receive bounds, ambiguous heads, head size and the connection cap.
#include "client/server/server.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/raw_http.h"

namespace vx {
namespace {

using namespace std::chrono_literals;
using test::RawConnection;

// A server whose check admits heads with "X-Pass: t" (trusted) or "X-Pass: o" (open), each with
// the body limit named by "X-Limit" (default 64). The handler answers "n=<bytes> t=<0|1>";
// "/block" waits until the test opens the gate, "/throw" throws. The quick handler answers
// "/quick" as "quick n=<bytes> t=<0|1>", throws on "/quick-throw" and declines everything else.
class Server : public ::testing::Test {
 protected:
  void start(ServerLimits limits = quick()) {
    ASSERT_EQ(server.listen(0), "");
    port = server.port();
    thread = std::thread([this, limits] {
      server.serve([this](const HttpRequest& h, HttpResponse& r) { return check(h, r); },
                   [this](const HttpRequest& q, HttpResponse& r) { handle(q, r); }, limits,
                   [this](const HttpRequest& q, HttpResponse& r) { return handleQuick(q, r); });
    });
  }
  void TearDown() override {
    openGate();
    server.stop();
    if (thread.joinable()) thread.join();
  }
  static ServerLimits quick() {
    ServerLimits l;
    l.headerTimeout = 2s;
    l.requestTimeout = 3s;
    return l;
  }
  HeadVerdict check(const HttpRequest& head, HttpResponse& res) {
    ++checked;
    std::string pass = head.header("X-Pass");
    if (pass != "t" && pass != "o") {
      res.status = 403;
      res.body = "forbidden\n";
      return {};
    }
    std::string limit = head.header("X-Limit");
    return {true, pass == "t", limit.empty() ? 64 : std::stoul(limit)};
  }
  void handle(const HttpRequest& req, HttpResponse& res) {
    ++handled;
    if (req.path == "/throw") throw std::runtime_error("handler fault");
    if (req.path == "/block") {
      std::unique_lock lock(mu);
      ++blocked;
      cv.notify_all();
      cv.wait(lock, [this] { return gateOpen; });
    }
    res.body = "n=" + std::to_string(req.body.size()) + " t=" + (req.bodyTruncated ? "1" : "0");
  }
  bool handleQuick(const HttpRequest& req, HttpResponse& res) {
    if (req.path == "/quick-throw") throw std::runtime_error("quick handler fault");
    if (req.path != "/quick") return false;
    quickThread = std::this_thread::get_id();
    res.body =
        "quick n=" + std::to_string(req.body.size()) + " t=" + (req.bodyTruncated ? "1" : "0");
    return true;
  }
  void openGate() {
    std::lock_guard lock(mu);
    gateOpen = true;
    cv.notify_all();
  }
  bool waitBlocked(int n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 10s, [&] { return blocked >= n; });
  }
  std::string head(const std::string& target, const std::string& extra = "",
                   const std::string& method = "GET") {
    return method + " " + target + " HTTP/1.1\r\nHost: h\r\n" + extra + "\r\n";
  }

  LocalServer server;
  std::thread thread;
  int port = 0;
  std::atomic<int> checked{0}, handled{0};
  std::atomic<std::thread::id> quickThread;
  std::mutex mu;
  std::condition_variable cv;
  int blocked = 0;
  bool gateOpen = false;
};

TEST_F(Server, RefusedHeadIsAnsweredWithoutWaitingForItsBody) {
  start();
  struct Case {
    std::string name, extra;
  } cases[] = {
      {"large body announced", "Content-Length: 10000000\r\n"},
      {"asks to continue", "Content-Length: 10000000\r\nExpect: 100-continue\r\n"},
      {"chunked", "Transfer-Encoding: chunked\r\n"},
  };
  for (const Case& c : cases) {
    RawConnection conn(port);
    ASSERT_TRUE(conn.send(head("/x", c.extra, "POST") + "abc"));
    std::string out = conn.readUntil("", 5s);
    EXPECT_TRUE(out.starts_with("HTTP/1.1 403 ")) << c.name << ": " << out;
    EXPECT_EQ(out.find("100 Continue"), std::string::npos) << c.name;
    EXPECT_TRUE(conn.closed()) << c.name << ": the unread body must not be taken as a request";
  }
  EXPECT_EQ(handled, 0);
}

TEST_F(Server, ContinueIsSentOnlyToAdmittedRequestsThatMayBringABody) {
  start();
  RawConnection admitted(port);
  admitted.send(head("/x", "X-Pass: t\r\nContent-Length: 3\r\nExpect: 100-continue\r\n", "POST"));
  EXPECT_NE(admitted.readUntil("100 Continue", 5s).find("100 Continue"), std::string::npos);
  admitted.send("abc");
  EXPECT_NE(admitted.readUntil("n=3 t=0", 5s).find("n=3 t=0"), std::string::npos);

  RawConnection noBody(port);
  noBody.send(head("/x", "X-Pass: o\r\nX-Limit: 0\r\nContent-Length: 3\r\nExpect: 100-continue\r\n",
                   "POST"));
  std::string out = noBody.readUntil("", 5s);
  EXPECT_EQ(out.find("100 Continue"), std::string::npos) << out;
  EXPECT_NE(out.find("n=0 t=1"), std::string::npos) << out;
  EXPECT_TRUE(noBody.closed());
}

TEST_F(Server, BodiesAreCutAtTheRouteLimitAndTheConnectionThenCloses) {
  start();
  struct Case {
    std::string name, extra, body, want;
    bool keptAlive;
  } cases[] = {
      {"exactly the limit", "X-Limit: 10\r\nContent-Length: 10\r\n", "0123456789", "n=10 t=0",
       true},
      {"one byte more", "X-Limit: 10\r\nContent-Length: 11\r\n", "0123456789A", "n=10 t=1", false},
      {"chunked, more than the limit", "X-Limit: 10\r\nTransfer-Encoding: chunked\r\n",
       "f\r\n0123456789ABCDE\r\n0\r\n\r\n", "n=10 t=1", false},
      {"chunked, within the limit", "X-Limit: 10\r\nTransfer-Encoding: chunked\r\n",
       "3\r\nabc\r\n0\r\n\r\n", "n=3 t=0", true},
      {"none allowed", "X-Limit: 0\r\nContent-Length: 4\r\n", "abcd", "n=0 t=1", false},
  };
  for (const Case& c : cases) {
    RawConnection conn(port);
    // A second request follows at once: served only when the first body was read to its end.
    conn.send(head("/x", "X-Pass: t\r\n" + c.extra, "POST") + c.body +
              head("/second", "X-Pass: t\r\nContent-Length: 0\r\nConnection: close\r\n"));
    std::string out = conn.readUntil("", 5s);
    EXPECT_NE(out.find(c.want), std::string::npos) << c.name << ": " << out;
    EXPECT_EQ(out.find("n=0 t=0") != std::string::npos, c.keptAlive) << c.name << ": " << out;
  }
}

TEST_F(Server, ATrickledRequestIsCutOffButASlowHandlerIsNot) {
  ServerLimits l;
  l.headerTimeout = 600ms;
  l.requestTimeout = 1200ms;
  start(l);
  RawConnection body(port), header(port);
  body.send(head("/x", "X-Pass: t\r\nContent-Length: 1000\r\n", "POST"));
  header.send("GET /x HTTP/1.1\r\n");
  // One byte every 100 ms keeps each connection busy, but not beyond the bounds.
  for (int i = 0; i < 60 && !(body.closed() && header.closed()); ++i) {
    if (!body.closed() && body.send("a")) body.readUntil("HTTP/", 100ms);
    if (!header.closed() && header.send("X")) header.readUntil("HTTP/", 1ms);
  }
  EXPECT_TRUE(body.closed());
  EXPECT_TRUE(header.closed());
  EXPECT_EQ(handled, 0);

  std::thread release([this] {
    waitBlocked(1);
    std::this_thread::sleep_for(2s);  // longer than both bounds
    openGate();
  });
  RawConnection slow(port);
  slow.send(head("/block", "X-Pass: t\r\n"));
  EXPECT_NE(slow.readUntil("n=0 t=0", 10s).find("n=0 t=0"), std::string::npos);
  release.join();
}

TEST_F(Server, AmbiguousHeadsGetBadRequest) {
  start();
  struct Case {
    std::string name, extra;
  } cases[] = {
      {"two Host headers", "Host: other\r\n"},
      {"two Host headers, other case", "host: h\r\n"},
      {"unknown coding", "Transfer-Encoding: xchunked\r\n"},
      {"coding before chunked", "Transfer-Encoding: gzip, chunked\r\n"},
      {"two coding headers", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n"},
      {"coding and length", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n"},
      {"two lengths", "Content-Length: 5\r\nContent-Length: 6\r\n"},
      {"space before colon", "Content-Length : 5\r\n"},
  };
  for (const Case& c : cases) {
    RawConnection conn(port);
    // The body is itself a request: it must never be served.
    std::string smuggled = head("/smuggled", "X-Pass: t\r\n");
    conn.send(head("/x", "X-Pass: t\r\n" + c.extra, "POST") + smuggled);
    std::string out = conn.readUntil("", 5s);
    EXPECT_TRUE(out.starts_with("HTTP/1.1 400 ")) << c.name << ": " << out;
    EXPECT_EQ(out.find("HTTP/1.1 200"), std::string::npos) << c.name << ": " << out;
    EXPECT_TRUE(conn.closed()) << c.name;
  }
  EXPECT_EQ(handled, 0);
  RawConnection fine(port);
  fine.send(head("/x", "X-Pass: t\r\nTransfer-Encoding: Chunked\r\nConnection: close\r\n", "POST") +
            "2\r\nab\r\n0\r\n\r\n");
  EXPECT_NE(fine.readUntil("", 5s).find("n=2 t=0"), std::string::npos);
}

// Every head the parser refuses is answered and closed: one too large overall, or with a single
// field too long for the parser to hold (a page load with a large Cookie field in the default
// browser), gets 431; a malformed one 400. Fields up to 65,533 bytes are served.
TEST_F(Server, EveryRefusedHeadIsAnsweredAndClosed) {
  start();
  const std::string kHalf = "X-Fill: " + std::string(73 * 512, 'f') + "\r\n";
  struct Case {
    std::string name, extra, status;
  } cases[] = {
      {"8 KiB field", "Cookie: " + std::string(8 * 1024, 'c') + "\r\n", "200"},
      {"60 KiB field", "Cookie: " + std::string(60 * 1024, 'c') + "\r\n", "200"},
      {"65,533-byte field", "Cookie: " + std::string(65'533, 'c') + "\r\n", "200"},
      {"65,534-byte field", "Cookie: " + std::string(65'534, 'c') + "\r\n", "431"},
      {"64 KiB field", "Cookie: " + std::string(64 * 1024, 'c') + "\r\n", "431"},
      {"71 KiB field", "Cookie: " + std::string(71 * 1024, 'c') + "\r\n", "431"},
      {"65,534-byte name", std::string(65'534, 'n') + ": x\r\n", "431"},
      {"73 KiB head of shorter fields", kHalf + kHalf, "431"},
      {"field without a colon", "Cookie a=b\r\n", "400"},
  };
  for (const Case& c : cases) {
    RawConnection conn(port);
    conn.send(head("/x", "X-Pass: t\r\n" + c.extra + "Connection: close\r\n"));
    std::string out = conn.readUntil("", 5s);
    EXPECT_TRUE(out.starts_with("HTTP/1.1 " + c.status)) << c.name << ": " << out.substr(0, 80);
    EXPECT_TRUE(conn.closed()) << c.name;
  }
  EXPECT_EQ(handled, 3);
}

TEST_F(Server, HandlerFaultDropsOnlyItsConnection) {
  start();
  RawConnection conn(port);
  conn.send(head("/throw", "X-Pass: t\r\n"));
  EXPECT_EQ(conn.readUntil("", 5s), "");
  EXPECT_TRUE(conn.closed());
  EXPECT_EQ(test::rawRequest(port, "GET", "/x", {{"Host", "h"}, {"X-Pass", "t"}}).status, 200);
}

TEST_F(Server, QuickRequestsAreAnsweredOnTheServerThreadWhileFullHandlersWait) {
  start();
  std::thread blocker([this] {
    test::rawRequest(port, "GET", "/block", {{"Host", "h"}, {"X-Pass", "t"}});
  });
  ASSERT_TRUE(waitBlocked(1));

  struct Case {
    std::string name, request, want;
    bool closes;
  } cases[] = {
      {"with its body", head("/quick", "X-Pass: o\r\nContent-Length: 3\r\n", "POST") + "abc",
       "quick n=3 t=0", false},
      {"body cut at the limit",
       head("/quick", "X-Pass: o\r\nX-Limit: 2\r\nContent-Length: 3\r\n", "POST") + "abc",
       "quick n=2 t=1", true},
      {"declined: the full handler answers", head("/x", "X-Pass: o\r\n"), "\r\n\r\nn=0 t=0", false},
      {"refused head: neither handler runs", head("/quick", ""), "403", true},
  };
  for (const Case& c : cases) {
    RawConnection conn(port);
    conn.send(c.request);
    std::string out = conn.readUntil(c.want, 5s);
    EXPECT_NE(out.find(c.want), std::string::npos) << c.name << ": " << out;
    if (c.closes) {
      conn.readUntil("", 5s);
      EXPECT_TRUE(conn.closed()) << c.name;
    } else {
      // Kept alive: the next request on the connection is served too.
      conn.send(head("/quick", "X-Pass: o\r\nConnection: close\r\n"));
      EXPECT_NE(conn.readUntil("", 5s).find("quick n=0 t=0"), std::string::npos) << c.name;
    }
  }
  EXPECT_EQ(quickThread.load(), thread.get_id());
  EXPECT_EQ(handled, 2);  // the blocked request and the declined one

  // A quick handler's fault drops its connection only.
  RawConnection faulty(port);
  faulty.send(head("/quick-throw", "X-Pass: t\r\n"));
  EXPECT_EQ(faulty.readUntil("", 5s), "");
  EXPECT_TRUE(faulty.closed());
  EXPECT_EQ(test::rawRequest(port, "GET", "/quick", {{"Host", "h"}, {"X-Pass", "t"}}).body,
            "quick n=0 t=0");
  openGate();
  blocker.join();
}

TEST_F(Server, EveryRequestOfALongRunIsAnswered) {
  // One handler run after another, each on a connection of its own: none may be lost (a
  // handler thread that never ran once left its request unanswered and stop() waiting).
  start();
  for (int i = 0; i < 300; ++i) {
    test::Reply r = test::rawRequest(port, "GET", "/x", {{"Host", "h"}, {"X-Pass", "o"}});
    ASSERT_EQ(r.status, 200) << "request " << i;
  }
  EXPECT_EQ(handled, 300);
}

TEST_F(Server, AtTheCapStrangersMakeRoomBeforeThePageIsTurnedAway) {
  ServerLimits l = quick();
  l.headerTimeout = 20s;
  l.maxConnections = 6;
  start(l);
  // An earlier page connection, idle between requests, is older than every stranger.
  RawConnection page(port);
  page.send(head("/x", "X-Pass: t\r\n"));
  ASSERT_NE(page.readUntil("n=0 t=0", 5s).find("n=0 t=0"), std::string::npos);
  std::vector<std::unique_ptr<RawConnection>> strangers;
  for (int i = 0; i < 5; ++i) {
    strangers.push_back(std::make_unique<RawConnection>(port));
    strangers.back()->send("GET / HTTP/1.1\r\n");  // a head that never ends
    std::this_thread::sleep_for(20ms);
  }
  std::this_thread::sleep_for(200ms);
  // Full: the next request closes the oldest stranger, not the page's connection.
  EXPECT_EQ(test::rawRequest(port, "GET", "/x", {{"Host", "h"}, {"X-Pass", "t"}}).status, 200);
  strangers.front()->readUntil("", 2s);
  EXPECT_TRUE(strangers.front()->closed());
  EXPECT_FALSE(strangers.back()->closed());
  page.send(head("/x", "X-Pass: t\r\nConnection: close\r\n"));
  EXPECT_NE(page.readUntil("", 5s).find("n=0 t=0"), std::string::npos);

  // Every slot busy with the page's own requests: a newcomer is refused, and served once they
  // end.
  std::vector<std::thread> busy;
  for (int i = 0; i < 6; ++i)
    busy.emplace_back([this] {
      test::rawRequest(port, "GET", "/block", {{"Host", "h"}, {"X-Pass", "t"}});
    });
  ASSERT_TRUE(waitBlocked(6));
  EXPECT_EQ(test::rawRequest(port, "GET", "/x", {{"Host", "h"}, {"X-Pass", "t"}}).status, 0);
  openGate();
  for (std::thread& t : busy) t.join();
  EXPECT_EQ(test::rawRequest(port, "GET", "/x", {{"Host", "h"}, {"X-Pass", "t"}}).status, 200);
}

}  // namespace
}  // namespace vx
