// Loopback stand-ins for resolvers in the ping measurement: UDP port 53 on 127.0.0.10 onwards.
// The first <answering> addresses echo every query back (the probe takes any reply that starts
// with its tag); the next <silent> ones read and never answer. Prints "ready" once all are
// bound, and ends after <seconds> at the latest.
//   vx_udp_responders <answering> <silent> <seconds>
#include <poll.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <answering> <silent> <seconds>\n", argv[0]);
    return 2;
  }
  const int answering = std::atoi(argv[1]), silent = std::atoi(argv[2]);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
  std::vector<pollfd> fds;
  for (int i = 0; i < answering + silent; ++i) {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(53);
    const std::string ip = "127.0.0." + std::to_string(10 + i);
    ::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      std::perror(ip.c_str());
      return 1;
    }
    fds.push_back({fd, POLLIN, 0});
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char buf[512];
  while (std::chrono::steady_clock::now() < end) {
    if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n =
          ::recvfrom(fds[i].fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n > 0 && static_cast<int>(i) < answering)
        ::sendto(fds[i].fd, buf, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&from),
                 len);
    }
  }
  return 0;
}
