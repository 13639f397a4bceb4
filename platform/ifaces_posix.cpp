/*
 * Lists the system's network interfaces and finds the local IPv4 address a route would use.
 * getifaddrs gives one record per interface and address, so listNetInterfaces folds them through
 * entryFor into one entry per base name, in order of first appearance, and addressText turns each
 * IPv4 or IPv6 address into text.
 */
#include <ifaddrs.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/ifaces.h"
#include "platform/scoped_fd_posix.h"

namespace vx {
namespace {

// Other families leave buf zeroed, giving "", which callers skip.
std::string addressText(const sockaddr* sa) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (sa->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
  } else if (sa->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
  }
  return buf;
}

// The returned reference points into list and stays valid only until its next push_back;
// if_nametoindex gives 0 for an unknown name.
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

}  // namespace

std::optional<std::vector<NetInterface>> listNetInterfaces() {
  ifaddrs* head = nullptr;
  if (getifaddrs(&head) != 0) return std::nullopt;
  std::vector<NetInterface> list;
  for (ifaddrs* a = head; a; a = a->ifa_next) {
    if (!a->ifa_name) continue;
    // Created before the address check so an interface without addresses still appears.
    NetInterface& i = entryFor(list, a->ifa_name);
    if (!a->ifa_addr) continue;
    std::string text = addressText(a->ifa_addr);
    if (!text.empty()) i.addresses.push_back(text);
  }
  freeifaddrs(head);
  return list;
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

}  // namespace vx
