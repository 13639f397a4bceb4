// Hostile connections against a running client, and the page's requests timed meanwhile.
//   vx_hold_load <port> <secret> [idle] [trickling] [seconds] [reconnect-ms]
// Keeps <idle> connections that send nothing and <trickling> ones that send a request head one
// byte every 2 s (it never ends) open to 127.0.0.1:<port>; whenever the client closes one, it is
// opened again after <reconnect-ms>. Once all are open, for <seconds> it times GET /local/state
// with the page's secret, alternately on one keep-alive connection (as the page's requests go)
// and on a new connection each time, and sends the page's heartbeat every 3 s so that the client
// does not end for want of a page. Prints the latencies and the connections' fate; exits 1 when
// a request failed, the client stopped answering, or a p99 reached 200 ms.
// Defaults: 250 idle, 250 trickling, 20 s, 1000 ms.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "platform/scoped_fd_posix.h"

namespace {

using vx::ScopedFd;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int port = 0;
std::string secret;

sockaddr_in clientAddress() {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// A connected socket, or none. Blocking sockets time out after 5 s on each read and write.
ScopedFd connectTo(bool blocking) {
  ScopedFd s(::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0));
  if (!s.valid()) return s;
  int fd = s.get();
  sockaddr_in addr = clientAddress();
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
    s.reset();
    return s;
  }
  if (blocking) {
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return s;
}

// ---- the hostile connections ------------------------------------------------------------------

struct Held {
  ScopedFd fd;
  bool trickle = false;
  std::size_t sent = 0;    // bytes of the head sent so far
  Clock::time_point next;  // when to send the next byte, or to reopen a closed one
};

std::atomic<bool> holding{true};
std::atomic<int> openNow{0};
std::atomic<long> closedByClient{0}, connectFailures{0}, opened{0};

void holdConnections(int idle, int trickling, std::chrono::milliseconds reconnect) {
  const std::string head =
      "GET /local/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Padding: ";
  std::vector<Held> held(static_cast<std::size_t>(idle + trickling));
  Clock::time_point start = Clock::now();
  for (std::size_t i = 0; i < held.size(); ++i) {
    held[i].trickle = i >= static_cast<std::size_t>(idle);
    // Trickling connections start their bytes spread over the first 2 s.
    held[i].next = start + std::chrono::milliseconds(i * 2000 / held.size());
  }
  std::vector<pollfd> fds;
  std::vector<std::size_t> which;
  char sink[4096];
  while (holding) {
    Clock::time_point now = Clock::now();
    int open = 0;
    for (Held& h : held) {
      if (!h.fd.valid() && now >= h.next) {
        h.fd = connectTo(false);
        h.sent = 0;
        h.next = now + 2s;
        if (!h.fd.valid()) {
          ++connectFailures;
          h.next = now + reconnect;
        } else {
          ++opened;
        }
      }
      if (h.fd.valid() && h.trickle && now >= h.next) {
        char c = h.sent < head.size() ? head[h.sent] : 'a';
        if (::send(h.fd.get(), &c, 1, MSG_NOSIGNAL) == 1) ++h.sent;
        h.next = now + 2s;
      }
      if (h.fd.valid()) ++open;
    }
    openNow = open;
    fds.clear();
    which.clear();
    for (std::size_t i = 0; i < held.size(); ++i) {
      if (!held[i].fd.valid()) continue;
      fds.push_back({held[i].fd.get(), POLLIN, 0});
      which.push_back(i);
    }
    ::poll(fds.data(), fds.size(), 50);
    for (std::size_t k = 0; k < fds.size(); ++k) {
      if (!fds[k].revents) continue;
      Held& h = held[which[k]];
      ssize_t n = ::recv(h.fd.get(), sink, sizeof sink, MSG_DONTWAIT);
      if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))) continue;
      // The client closed it (an answer such as 400 or 408 may have come first): open it again.
      h.fd.reset();
      h.next = Clock::now() + reconnect;
      ++closedByClient;
    }
  }
}

// ---- the page's requests ----------------------------------------------------------------------

// Sends one request and reads its whole response. The status, or nullopt on any failure.
std::optional<int> exchange(int fd, const std::string& request) {
  for (std::size_t off = 0; off < request.size();) {
    ssize_t n = ::send(fd, request.data() + off, request.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return std::nullopt;
    off += static_cast<std::size_t>(n);
  }
  std::string in;
  char buf[8192];
  std::size_t headEnd = std::string::npos, length = 0;
  for (;;) {
    if (headEnd == std::string::npos) {
      headEnd = in.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        std::string lower = in.substr(0, headEnd);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t at = lower.find("\r\ncontent-length:");
        if (at == std::string::npos) return std::nullopt;
        length = std::strtoul(lower.c_str() + at + 17, nullptr, 10);
      }
    }
    if (headEnd != std::string::npos && in.size() >= headEnd + 4 + length) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return std::nullopt;
    in.append(buf, static_cast<std::size_t>(n));
  }
  if (in.compare(0, 9, "HTTP/1.1 ") != 0) return std::nullopt;
  return std::atoi(in.c_str() + 9);
}

std::string request(const char* method, const char* path, bool close) {
  std::string body = std::strcmp(method, "POST") == 0 ? "{}" : "";
  std::string r = std::string(method) + " " + path +
                  " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-VX: " + secret +
                  "\r\n";
  if (close) r += "Connection: close\r\n";
  if (!body.empty())
    r +=
        "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  return r + "\r\n" + body;
}

struct Samples {
  std::vector<double> ms;
  long failed = 0;

  void add(std::optional<int> status, Clock::time_point t0) {
    double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (status != 200) ++failed;
    ms.push_back(status == 200 ? took : 1e9);  // a failure counts as never answered
  }
  double at(double q) {
    if (ms.empty()) return 1e9;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))];
  }
  bool print(const char* label) {
    double p50 = at(0.5), p99 = at(0.99), max = ms.empty() ? 1e9 : ms.back();
    auto show = [](double v) {
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", v);
      return v >= 1e9 ? std::string("none") : std::string(text);
    };
    std::printf("%-32s n=%zu  p50 %s ms  p99 %s ms  max %s ms  failed %ld\n", label, ms.size(),
                show(p50).c_str(), show(p99).c_str(), show(max).c_str(), failed);
    return failed == 0 && p99 < 200.0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <port> <secret> [idle] [trickling] [seconds] [reconnect-ms]\n",
                 argv[0]);
    return 2;
  }
  port = std::atoi(argv[1]);
  secret = argv[2];
  int idle = argc > 3 ? std::atoi(argv[3]) : 250;
  int trickling = argc > 4 ? std::atoi(argv[4]) : 250;
  auto seconds = std::chrono::seconds(argc > 5 ? std::atoi(argv[5]) : 20);
  auto reconnect = std::chrono::milliseconds(argc > 6 ? std::atoi(argv[6]) : 1000);

  rlimit lim{};
  ::getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = lim.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &lim);

  Clock::time_point holdStart = Clock::now();
  std::thread holder(holdConnections, idle, trickling, reconnect);
  for (int i = 0; i < 100 && openNow < idle + trickling; ++i) std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(2s);  // the client is now accepting, evicting and timing them out

  Samples kept, fresh;
  ScopedFd keep = connectTo(true);
  Clock::time_point end = Clock::now() + seconds, nextBeat = Clock::now();
  std::string state = request("GET", "/local/state", false);
  std::string stateClose = request("GET", "/local/state", true);
  std::string beat = request("POST", "/local/hb", false);
  while (Clock::now() < end) {
    if (Clock::now() >= nextBeat) {
      if (!keep.valid() || exchange(keep.get(), beat) != 200) {
        keep.reset();
        keep = connectTo(true);
      }
      nextBeat = Clock::now() + 3s;
    }
    Clock::time_point t0 = Clock::now();
    std::optional<int> status = keep.valid() ? exchange(keep.get(), state) : std::nullopt;
    kept.add(status, t0);
    if (!status) {
      keep.reset();
      keep = connectTo(true);
    }

    t0 = Clock::now();
    {
      ScopedFd conn = connectTo(true);
      fresh.add(conn.valid() ? exchange(conn.get(), stateClose) : std::nullopt, t0);
    }
    std::this_thread::sleep_for(10ms);
  }
  int heldAtEnd = openNow;
  holding = false;
  holder.join();
  keep.reset();

  bool answering = false;
  {
    ScopedFd last = connectTo(true);
    answering = last.valid() && exchange(last.get(), stateClose) == 200;
  }

  double secs = std::chrono::duration<double>(Clock::now() - holdStart).count();
  std::printf("hostile connections: %d idle + %d trickling kept open (%d open at the end)\n", idle,
              trickling, heldAtEnd);
  std::printf("  opened %ld, closed by the client %ld (%.0f/s), failed to connect %ld\n",
              opened.load(), closedByClient.load(), closedByClient / secs, connectFailures.load());
  bool ok = kept.print("/local/state, keep-alive");
  ok = fresh.print("/local/state, new connection") && ok;
  std::printf("client answering afterwards: %s\n", answering ? "yes" : "NO");
  return ok && answering ? 0 : 1;
}
