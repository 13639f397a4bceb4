/*
 * Runs a test child with posix_spawn in the test's own environment and collects its end with
 * waitpid. Impl keeps the pid and, once collected, the exit code, and every query goes through
 * poll, so a collected child is never waited for again. kill and the destructor end a live child
 * with SIGKILL and collect it at once.
 */
#include <signal.h>
#include <spawn.h>

#include <sys/wait.h>
#include <thread>

#include "tests/integration/child.h"

extern char** environ;

namespace vx::test {

struct Child::Impl {
  pid_t pid = 0;
  std::optional<int> code;

  // True once the end is known: already collected, never started (pid 0), or collected by this
  // call. A block of true waits for the end. A death by signal becomes 128 plus the signal, so
  // SIGKILL gives 137.
  bool poll(bool block) {
    if (code || pid == 0) return true;
    int status = 0;
    pid_t r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
    if (r != pid) return false;
    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
};

Child::Child() : impl_(std::make_unique<Impl>()) {}

Child::~Child() { kill(); }

bool Child::start(const std::string& program) {
  // argv holds only the program itself, so the child gets no arguments.
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  // Without this reset, poll would report the previous child's code instead of waiting for the new
  // one.
  impl_->code.reset();
  return ::posix_spawn(&impl_->pid, program.c_str(), nullptr, nullptr, argv, environ) == 0;
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  // waitpid has no time-out, so the loop polls every 10 ms until the deadline.
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!impl_->poll(false)) {
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return impl_->code;
}

void Child::kill() {
  // An ended or never-started child needs nothing. After SIGKILL the blocking poll collects it, so
  // its code is known and no zombie is left.
  if (impl_->pid == 0 || impl_->poll(false)) return;
  ::kill(impl_->pid, SIGKILL);
  impl_->poll(true);
}

void Child::sendSignal(int sig) {
  if (impl_->pid != 0 && !impl_->poll(false)) ::kill(impl_->pid, sig);
}

bool Child::running() { return impl_->pid != 0 && !impl_->poll(false); }

}  // namespace vx::test

#include <sys/stat.h>

#include "platform/fs/fs.h"

namespace vx::test {

std::string executable(const std::string& base) { return base; }

bool copyExecutable(const std::string& from, const std::string& to) {
  std::string image;
  return readFile(from, image) && writeFile(to, image) && ::chmod(to.c_str(), 0755) == 0;
}

}  // namespace vx::test
