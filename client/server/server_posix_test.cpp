// The server when the process runs out of descriptors: it must go on, and serve again once
// descriptors are free.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/server/server.h"
#include "platform/scoped_fd_posix.h"
#include "tests/support/descriptors_posix.h"
#include "tests/support/raw_http.h"

namespace vx {
namespace {

ScopedFd connectTo(int port) {
  ScopedFd s(::socket(AF_INET, SOCK_STREAM, 0));
  if (!s.valid()) return s;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) s.reset();
  return s;
}

TEST(ServerPosix, RunningOutOfDescriptorsNeverEndsTheServer) {
  LocalServer server;
  ASSERT_EQ(server.listen(0), "");
  int port = server.port();
  std::atomic<bool> ended{false};
  std::thread t([&] {
    server.serve(
        [](const HttpRequest&, HttpResponse&) {
          return HeadVerdict{true, true, 64};
        },
        [](const HttpRequest&, HttpResponse& res) { res.body = "ok"; });
    ended = true;
  });
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit tight = old;
  tight.rlim_cur = static_cast<rlim_t>(test::openDescriptors() + 40);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  // Idle connections until the process has no descriptor left, on either side.
  std::vector<ScopedFd> idle;
  for (int i = 0; i < 400; ++i) {
    ScopedFd s = connectTo(port);
    if (!s.valid()) break;
    idle.push_back(std::move(s));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
  EXPECT_FALSE(ended);
  idle.clear();
  test::Reply r = test::rawRequest(port, "GET", "/", {{"Host", "h"}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "ok");
  server.stop();
  t.join();
}

// Refused heads leave nothing behind: once their answers are read and their connections closed,
// the process holds as many descriptors as before.
TEST(ServerPosix, RefusedHeadsGiveBackTheirDescriptors) {
  LocalServer server;
  ASSERT_EQ(server.listen(0), "");
  int port = server.port();
  ServerLimits limits;
  limits.maxConnections = 512;  // none of the 200 is closed to make room
  std::thread t([&] {
    server.serve(
        [](const HttpRequest&, HttpResponse&) {
          return HeadVerdict{true, true, 64};
        },
        [](const HttpRequest&, HttpResponse& res) { res.body = "ok"; }, limits);
  });
  const std::string heads[] = {
      "GET / HTTP/1.1\r\nHost: h\r\nCookie: " + std::string(65'534, 'c') + "\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: h\r\nX-Fill: " + std::string(71 * 1024, 'f') + "\r\n\r\n",
      "GET / HTTP/1.1\r\nHost h\r\n\r\n",
  };
  int before = test::openDescriptors();
  std::vector<std::unique_ptr<test::RawConnection>> conns;
  for (int i = 0; i < 200; ++i) {
    conns.push_back(std::make_unique<test::RawConnection>(port));
    conns.back()->send(heads[i % 3]);
  }
  // All at once, within one bound: each is answered and closed well before it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int answered = 0;
  for (auto& c : conns) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    std::string out = c->readUntil("", std::max(left, std::chrono::milliseconds(1)));
    bool refused = out.starts_with("HTTP/1.1 431") || out.starts_with("HTTP/1.1 400");
    if (refused && c->closed()) ++answered;
  }
  EXPECT_EQ(answered, 200);
  conns.clear();
  // The server's side of the last connections may still be closing.
  for (int i = 0; i < 100 && test::openDescriptors() != before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(test::openDescriptors(), before);
  server.stop();
  t.join();
}

}  // namespace
}  // namespace vx
