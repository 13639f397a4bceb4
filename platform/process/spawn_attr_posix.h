#pragma once

#include <signal.h>
#include <spawn.h>

// Children start with the signal state a program expects: the end signals that this process
// blocks for its own watcher thread (end_request) are unblocked and at their default action, so
// a browser or a script still ends on SIGTERM.
namespace vx {

// SIGTERM, SIGINT and SIGHUP.
inline sigset_t endSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

// posix_spawn attributes with an empty signal mask and the end signals at their default action.
class DefaultSignalsAttr {
 public:
  DefaultSignalsAttr() {
    ::posix_spawnattr_init(&attr_);
    sigset_t none;
    sigemptyset(&none);
    sigset_t ends = endSignals();
    ::posix_spawnattr_setsigmask(&attr_, &none);
    ::posix_spawnattr_setsigdefault(&attr_, &ends);
    ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~DefaultSignalsAttr() { ::posix_spawnattr_destroy(&attr_); }
  DefaultSignalsAttr(const DefaultSignalsAttr&) = delete;
  DefaultSignalsAttr& operator=(const DefaultSignalsAttr&) = delete;

  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// For a forked child before exec (async-signal-safe): the empty signal mask.
inline void unblockAllSignals() {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace vx
