#pragma once

#include <string>
#include <vector>

namespace vx {

// How a hidden child's output is handled.
enum class ChildOutput { Discard, Capture };

struct ChildResult {
  bool started = false;  // false: startError says why the child could not be started
  std::string startError;
  int exitCode = -1;  // valid when started
  int signal = 0;     // POSIX: the signal that ended the child, 0 when it exited
  std::string out;    // standard output, when captured
  std::string err;    // standard error, when captured
};

// Starts program (an absolute path, or a bare name looked up on PATH on POSIX) with args,
// each passed as one argument, hidden (Windows: SW_HIDE and CREATE_NO_WINDOW), with standard
// input from the null device, and waits for it to end. With Capture, standard output and
// error are read concurrently into out and err, so a chatty child cannot block on a full
// pipe; with Discard they go to the null device. env, when not empty, adds or replaces
// variables ("NAME=value") of the inherited environment. The child inherits no other handle or
// descriptor of this process, and it does not outlive this process: when the caller is killed
// while it waits, the child is ended too (Windows: a kill-on-close job; Linux: a parent-death
// signal).
ChildResult runHidden(const std::string& program, const std::vector<std::string>& args,
                      ChildOutput output, const std::vector<std::string>& env = {});

// The run failure as text: the start error, "exit status N", "signal: N", or "" when the child
// started and exited with code 0.
std::string runFailureText(const ChildResult& r);

// Starts program hidden with args and does not wait for it. False when it could not start.
bool startDetached(const std::string& program, const std::vector<std::string>& args);

// Builds a Windows command line from argv with the standard quoting that CommandLineToArgvW
// undoes. Portable, so that both targets test it.
std::string windowsCommandLine(const std::vector<std::string>& argv);

}  // namespace vx
