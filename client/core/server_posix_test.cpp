// The server when the process runs out of descriptors: it must go on, and serve again once
// descriptors are free.
#include <unistd.h>

#include <atomic>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/server.h"
#include "platform/scoped_fd_posix.h"
#include "tests/descriptors_posix.h"
#include "tests/support/raw_http.h"

namespace vx {
namespace {

// Returns an invalid ScopedFd when either socket or connect fails, which stops the filling loop
// below.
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
  // Leaves only 40 descriptors spare, so the client sockets and the server's accepted sockets soon
  // exhaust them together.
  tight.rlim_cur = static_cast<rlim_t>(test::openDescriptors() + 40);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  // Idle connections until the process has no descriptor left, on either side.
  std::vector<ScopedFd> idle;
  // The count of 400 bounds the loop in case connects keep succeeding.
  for (int i = 0; i < 400; ++i) {
    ScopedFd s = connectTo(port);
    if (!s.valid()) break;
    idle.push_back(std::move(s));
  }
  // Gives the server time to meet the failing accepts while descriptors are still exhausted.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The old limit returns before the checks, so the request below can get descriptors on both
  // ends.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
  EXPECT_FALSE(ended);
  // Closing the idle sockets frees the descriptors they held.
  idle.clear();
  test::Reply r = test::rawRequest(port, "GET", "/", {{"Host", "h"}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "ok");
  server.stop();
  t.join();
}

}  // namespace
}  // namespace vx
