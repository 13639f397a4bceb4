#include <fcntl.h>
#include <sched.h>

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

bool NetLab::shell(Home&, const std::string& script) {
  std::string command = "( " + script + " ) >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

std::int64_t NetLab::indexOf(const std::string& name) { return if_nametoindex(name.c_str()); }

NetLab::NetLab() : home_(std::make_unique<Home>()) {
  // The thread's own: a namespace belongs to a thread, and unshare below moves only this one.
  home_->ns.reset(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
  if (!home_->ns.valid()) {
    why_ = std::string("cannot open the current network namespace: ") + std::strerror(errno);
    return;
  }
  if (::unshare(CLONE_NEWNET) != 0) {
    why_ = std::string("no network namespace of our own (root needed): ") + std::strerror(errno);
    home_->ns.reset();
    return;
  }
  ok_ = shell(*home_, "ip link set lo up");
  if (!ok_) why_ = "ip(8) cannot bring loopback up";
}

NetLab::~NetLab() {
  removeAll();
  if (home_->ns.valid()) ::setns(home_->ns.get(), CLONE_NEWNET);
}

}  // namespace vx::test
