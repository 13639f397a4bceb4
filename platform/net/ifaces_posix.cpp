#include <fcntl.h>
#include <ifaddrs.h>
#include <poll.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fstream>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <system_error>
#include <thread>

#include "platform/net/ifaces.h"
#include "platform/scoped_fd_posix.h"

namespace vx {
namespace {

// Other families leave buf zeroed, giving "", which the caller skips.
std::string addressText(const sockaddr* sa) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (sa->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
  } else if (sa->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
  }
  return buf;
}

// The reference points into list and is used before the next push_back can move it.
NetInterface& entryFor(std::vector<NetInterface>& list, const std::string& label) {
  // An alias label ("eth0:1") belongs to its interface.
  std::string name = label.substr(0, label.find(':'));
  for (NetInterface& i : list) {
    if (i.name == name) return i;
  }
  NetInterface i;
  i.name = name;
  i.index = if_nametoindex(name.c_str());
  list.push_back(i);
  return list.back();
}

// Netlink's link and IPv4 route groups, read on a thread of the listener's own until a byte on
// the stop pipe ends it.
class NetlinkListener : public NetChangeListener {
 public:
  // thread_ is declared last, so it starts only after every other member is moved in; putting it
  // earlier would let run() see empty descriptors.
  NetlinkListener(ScopedFd sock, ScopedFd stopRead, ScopedFd stopWrite,
                  std::function<void()> onChange)
      : sock_(std::move(sock)),
        stopRead_(std::move(stopRead)),
        stopWrite_(std::move(stopWrite)),
        onChange_(std::move(onChange)),
        thread_([this] { run(); }) {}
  // The byte wakes poll on the stop pipe, so run returns and the join does not wait on a blocked
  // poll.
  ~NetlinkListener() override {
    // One byte into a pipe that only this object writes to cannot fail.
    char stop = 0;
    [[maybe_unused]] ssize_t sent = ::write(stopWrite_.get(), &stop, 1);
    thread_.join();
  }

 private:
  void run() {
    char buf[16 * 1024];
    for (;;) {
      pollfd fds[2] = {{sock_.get(), POLLIN, 0}, {stopRead_.get(), POLLIN, 0}};
      // EINTR restarts the wait; any other poll failure ends the thread, and no further notices
      // are delivered.
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Checked before any recv, so a pending stop wins over pending notices.
      if (fds[1].revents) return;
      // MSG_DONTWAIT keeps a wakeup with nothing to read from blocking the thread where the stop
      // byte would go unseen.
      ssize_t n = ::recv(sock_.get(), buf, sizeof buf, MSG_DONTWAIT);
      // ENOBUFS: notices were dropped because they came faster than they were read; something
      // changed all the same.
      if (n < 0 && errno != ENOBUFS) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return;
      }
      // The message is not parsed: each successful read, or a loss under ENOBUFS, leads to one
      // call.
      onChange_();
    }
  }

  ScopedFd sock_, stopRead_, stopWrite_;
  std::function<void()> onChange_;
  std::thread thread_;
};

}  // namespace

std::optional<std::vector<NetInterface>> listNetInterfaces() {
  ifaddrs* head = nullptr;
  if (getifaddrs(&head) != 0) return std::nullopt;
  std::vector<NetInterface> list;
  for (ifaddrs* a = head; a; a = a->ifa_next) {
    if (!a->ifa_name) continue;
    NetInterface& i = entryFor(list, a->ifa_name);
    // Alias records share the entry, so one record with both flags marks the whole interface up.
    if ((a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING)) i.up = true;
    if (!a->ifa_addr) continue;
    std::string text = addressText(a->ifa_addr);
    if (!text.empty()) i.addresses.push_back(text);
  }
  freeifaddrs(head);
  return list;
}

std::optional<std::vector<std::int64_t>> defaultRouteInterfaces() {
  std::ifstream table("/proc/net/route");
  if (!table) return std::nullopt;
  std::string line;
  std::getline(table, line);  // the column heads
  std::vector<std::int64_t> out;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string name, dest, gateway, flags, refs, use, metric, mask;
    if (!(fields >> name >> dest >> gateway >> flags >> refs >> use >> metric >> mask)) continue;
    // Fields are hex as the kernel writes them: Flags 0003 has the RTF_UP bit and passes, and a
    // default route reads Destination and Mask 00000000.
    unsigned long up = std::strtoul(flags.c_str(), nullptr, 16) & RTF_UP;
    if (!up || std::strtoul(dest.c_str(), nullptr, 16) != 0 ||
        std::strtoul(mask.c_str(), nullptr, 16) != 0)
      continue;
    // A name that no longer resolves gives 0 and is left out; a second default route on one
    // interface adds its index again.
    if (unsigned index = if_nametoindex(name.c_str())) out.push_back(index);
  }
  return out;
}

std::string udpLocalAddress(const std::string& ipv4, std::uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (inet_pton(AF_INET, ipv4.c_str(), &to.sin_addr) != 1) return "";
  ScopedFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return "";
  std::string result;
  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
      getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &len) == 0) {
    result = addressText(reinterpret_cast<sockaddr*>(&local));
  }
  return result;
}

std::unique_ptr<NetChangeListener> listenNetChanges(std::function<void()> onChange) {
  ScopedFd sock(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!sock.valid()) return nullptr;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE;
  if (::bind(sock.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return nullptr;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return nullptr;
  ScopedFd stopRead(pipeFds[0]), stopWrite(pipeFds[1]);
  // If the thread cannot start, the members already built, descriptors included, are destroyed
  // with the failed object and their descriptors closed.
  try {
    return std::make_unique<NetlinkListener>(std::move(sock), std::move(stopRead),
                                             std::move(stopWrite), std::move(onChange));
  } catch (const std::system_error&) {
    return nullptr;  // no thread to read the notices with
  }
}

}  // namespace vx
