// Children of a process that blocks the end signals for its watcher thread must not inherit the
// block: a browser or a script would then ignore SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/desktop/browser.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "platform/process/spawn_attr_posix.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

// Each child copies its own status from /proc, with its blocked and ignored signal masks. (Not
// through a shell: dash clears its signal mask as it starts.)

// Whether the masks in a /proc status leave SIGTERM, SIGINT and SIGHUP alone: neither blocked
// nor ignored. (Other signals are not this layer's business: the runtime may ignore some.)
std::string endSignalsFree(const std::string& masks) {
  if (masks.find("SigIgn") == std::string::npos) return "no masks: " + masks;
  for (const char* name : {"SigBlk:\t", "SigIgn:\t"}) {
    std::size_t at = masks.find(name);
    if (at == std::string::npos) return "no " + std::string(name);
    unsigned long long bits = std::stoull(masks.substr(at + 8, 16), nullptr, 16);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
      if (bits & (1ULL << (sig - 1))) return std::string(name) + std::to_string(sig);
  }
  return "";
}

// Blocks the end signals in this thread for the object's lifetime, as the client's threads do.
struct EndSignalsBlocked {
  EndSignalsBlocked() {
    sigset_t set = endSignals();
    pthread_sigmask(SIG_BLOCK, &set, &old);
  }
  ~EndSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
  sigset_t old;
};

std::string waitForFile(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    std::string text = test::slurp(path);
    if (text.find("SigIgn") != std::string::npos) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return test::slurp(path);
}

TEST(EndSignals, ChildrenStartWithTheEndSignalsNeitherBlockedNorIgnored) {
  EndSignalsBlocked blocked;
  ChildResult waited = runHidden("cat", {"/proc/self/status"}, ChildOutput::Capture);
  ASSERT_TRUE(waited.started) << waited.startError;
  EXPECT_EQ(endSignalsFree(waited.out), "") << "runHidden";

  test::TempDir dir;
  std::string detachedOut = dir.file("detached"), visibleOut = dir.file("visible");
  ASSERT_TRUE(startDetached("cp", {"/proc/self/status", detachedOut}));
  EXPECT_EQ(endSignalsFree(waitForFile(detachedOut)), "") << "startDetached";
  std::function<void()> waitExit = startVisible("/bin/cp", {"/proc/self/status", visibleOut});
  ASSERT_TRUE(waitExit);
  waitExit();
  EXPECT_EQ(endSignalsFree(test::slurp(visibleOut)), "") << "startVisible";
}

}  // namespace
}  // namespace vx
