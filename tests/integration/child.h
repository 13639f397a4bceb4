#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace vx::test {

// A child process the test starts, waits for and, if it is still running when the test is done,
// kills. The child inherits the test's environment.
class Child {
 public:
  Child();
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts program without arguments. False when it could not be started.
  bool start(const std::string& program);

  // The exit code once the child has ended within timeout, else nullopt.
  std::optional<int> wait(std::chrono::milliseconds timeout);

  // Ends the child at once, as a crash or a kill from outside would.
  void kill();

  // POSIX only: sends the child signal sig, as a session's end or a user's Ctrl+C would.
  void sendSignal(int sig);

  bool running();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx::test

namespace vx::test {

// The path of a built executable: base plus ".exe" on Windows.
std::string executable(const std::string& base);

// Copies an executable file, keeping it runnable. False on failure.
bool copyExecutable(const std::string& from, const std::string& to);

}  // namespace vx::test
