/*
 * Takes the machine lock with flock on a lock file created beside the machine file; the descriptor
 * kept in Held holds the lock.
 */
#include <fcntl.h>

#include <cerrno>
#include <sys/file.h>

#include "platform/scoped_fd_posix.h"
#include "tools/ps-sim/machine_lock.h"

namespace vx::sim {

struct MachineLock::Held {
  ScopedFd fd;
};

MachineLock::MachineLock(const std::string& machinePath) : held_(std::make_unique<Held>()) {
  held_->fd.reset(::open((machinePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!held_->fd.valid()) return;
  // Retries only when a signal interrupts the wait; any other failure leaves the lock not held.
  while (::flock(held_->fd.get(), LOCK_EX) != 0 && errno == EINTR) {
  }
}

// Closing the descriptor lets go of the lock.
MachineLock::~MachineLock() = default;

}  // namespace vx::sim
