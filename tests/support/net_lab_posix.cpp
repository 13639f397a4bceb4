#include <fcntl.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <net/if.h>

#include "platform/scoped_fd_posix.h"
#include "tests/support/net_lab.h"

namespace vx::test {

// The namespace the thread was in before the lab.
struct NetLab::Home {
  ScopedFd ns;
};

namespace {

// Runs an ip(8) command quietly; true when it succeeded.
bool ip(const std::string& args) {
  std::string command = "ip " + args + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace

NetLab::NetLab() : home_(std::make_unique<Home>()) {
  // The thread's own: a namespace belongs to a thread, and unshare below moves only this one.
  home_->ns.reset(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
  if (!home_->ns.valid()) {
    why_ = std::string("cannot open the current network namespace: ") + std::strerror(errno);
    return;
  }
  if (::unshare(CLONE_NEWNET) != 0) {
    why_ = std::string("no network namespace of our own (root needed): ") + std::strerror(errno);
    return;
  }
  ok_ = ip("link set lo up");
  if (!ok_) why_ = "ip(8) cannot bring loopback up";
}

NetLab::~NetLab() {
  if (!ok_ && !home_->ns.valid()) return;
  for (const std::string& name : std::vector<std::string>(adapters_)) removeAdapter(name);
  if (home_->ns.valid()) ::setns(home_->ns.get(), CLONE_NEWNET);
}

std::int64_t NetLab::addLink(const std::string& name) {
  if (!ok_) return 0;
  // A veth pair: its far end, also up, gives the near one a carrier; nothing leaves the
  // namespace.
  if (!ip("link add " + name + " type veth peer name " + name + "p") ||
      !ip("link set " + name + "p up") || !ip("link set " + name + " up")) {
    ip("link del " + name);
    return 0;
  }
  adapters_.push_back(name);
  return if_nametoindex(name.c_str());
}

std::int64_t NetLab::addAdapter(const std::string& name, int metric) {
  std::int64_t index = addLink(name);
  if (index == 0) return 0;
  // A /24 of its own among 16,000, so that a long run never gives two adapters one subnet.
  int n = subnets_++;
  std::string subnet = "10." + std::to_string(64 + n / 250 % 64) + "." +
                       std::to_string(n % 250 + 1) + ".";
  if (!ip("addr add " + subnet + "2/24 dev " + name) ||
      !ip("route add default via " + subnet + "1 dev " + name + " metric " +
          std::to_string(metric))) {
    removeAdapter(name);
    return 0;
  }
  return index;
}

bool NetLab::removeAdapter(const std::string& name) {
  adapters_.erase(std::remove(adapters_.begin(), adapters_.end(), name), adapters_.end());
  // Deleting one end of the pair deletes both, with the address and the route.
  return ip("link del " + name);
}

}  // namespace vx::test
