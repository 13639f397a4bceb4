// Contract of hidden child processes, run against whichever implementation the target builds.
// The test executable doubles as the child: started with VX_PROCESS_TEST_CHILD set, it acts out
// that behaviour before the tests' main runs, and exits.
#include "platform/process/process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/fs/fs.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

void put(std::FILE* f, const std::string& s) { std::fwrite(s.data(), 1, s.size(), f); }

// Acts out the chosen mode, flushes both streams, then leaves through _Exit, so no atexit handlers
// or static destructors run in the child. An unknown mode writes nothing and exits 0.
[[noreturn]] void actAsChild(const std::string& mode) {
  int code = 0;
  if (mode == "streams") {
    put(stdout, "out-text");
    put(stderr, "err-text");
    code = 3;
  } else if (mode == "chatty") {
    // Alternate between the streams so that both pipes fill while the other is written.
    const std::string chunk(64 * 1024, 'x');
    // 16 rounds of 64 KiB on each stream give 1 MiB per stream, the sizes
    // ChattyChildDoesNotBlockOnFullPipes checks.
    for (int i = 0; i < 16; ++i) {
      put(stdout, chunk);
      put(stderr, chunk);
    }
  } else if (mode == "env") {
    put(stdout, getEnv("VX_PROCESS_TEST_VALUE"));
  } else if (mode == "stdin") {
    char buf[256];
    // Standard input is the null device, so fread meets end of file at once and the child reports
    // "read 0".
    std::size_t n = std::fread(buf, 1, sizeof buf, stdin);
    put(stdout, "read " + std::to_string(n));
  } else if (mode == "touch") {
    writeFile(getEnv("VX_PROCESS_TEST_FILE"), "done");
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

// Runs during static initialization, so a child acts and exits before the test main starts. In the
// parent the variable is unset and nothing happens.
[[maybe_unused]] const bool kIsChild = [] {
  std::string mode = getEnv("VX_PROCESS_TEST_CHILD");
  if (!mode.empty()) actAsChild(mode);
  return false;
}();

// env is taken by value so the mode can be appended. The child is this test executable with no
// arguments, and it inherits the rest of the environment.
ChildResult runChild(const std::string& mode, ChildOutput output = ChildOutput::Capture,
                     std::vector<std::string> env = {}) {
  env.push_back("VX_PROCESS_TEST_CHILD=" + mode);
  return runHidden(exePath(), {}, output, env);
}

TEST(Process, CapturesBothStreamsAndTheExitCode) {
  ChildResult r = runChild("streams");
  ASSERT_TRUE(r.started) << r.startError;
  EXPECT_EQ(r.out, "out-text");
  EXPECT_EQ(r.err, "err-text");
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(runFailureText(r), "exit status 3");
}

TEST(Process, DiscardDropsOutputButKeepsTheExitCode) {
  ChildResult r = runChild("streams", ChildOutput::Discard);
  ASSERT_TRUE(r.started) << r.startError;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 3);
}

// If the parent read one pipe to its end before the other, the child would stall on the full
// unread pipe and both sides would wait forever.
TEST(Process, ChattyChildDoesNotBlockOnFullPipes) {
  ChildResult r = runChild("chatty");
  ASSERT_TRUE(r.started) << r.startError;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.size(), 16u * 64 * 1024);
  EXPECT_EQ(r.err.size(), 16u * 64 * 1024);
  EXPECT_EQ(runFailureText(r), "");
}

// The first run sees the value inherited from ScopedEnv. The second passes the same name and takes
// the replace path of the environment merge, not the append path.
TEST(Process, EnvironmentIsInheritedWithAdditionsAndReplacements) {
  test::ScopedEnv inherited("VX_PROCESS_TEST_VALUE", "inherited");
  EXPECT_EQ(runChild("env").out, "inherited");
  EXPECT_EQ(runChild("env", ChildOutput::Capture, {"VX_PROCESS_TEST_VALUE=replaced"}).out,
            "replaced");
}

TEST(Process, StandardInputIsTheNullDevice) {
  ChildResult r = runChild("stdin");
  EXPECT_EQ(r.out, "read 0");
}

// A path under a fresh temporary directory that was never created, and a bare name looked up on
// PATH. On POSIX these give the "fork/exec" and "not found in $PATH" forms of the start error.
TEST(Process, MissingProgramIsAStartError) {
  test::TempDir dir;
  for (const std::string& program :
       {dir.file("no-such-program.exe"), std::string("vx-no-such-program-on-path")}) {
    SCOPED_TRACE(program);
    ChildResult r = runHidden(program, {"x"}, ChildOutput::Capture);
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.startError.empty());
    EXPECT_EQ(runFailureText(r), r.startError);
  }
}

// The child inherits the ScopedEnv variables, so it touches the file. Polling allows up to 200 ×
// 50 ms = 10 s.
TEST(Process, StartDetachedDoesNotWait) {
  test::TempDir dir;
  test::ScopedEnv mode("VX_PROCESS_TEST_CHILD", "touch");
  test::ScopedEnv file("VX_PROCESS_TEST_FILE", dir.file("touched"));
  ASSERT_TRUE(startDetached(exePath(), {}));
  for (int i = 0; i < 200 && !fileExists(dir.file("touched")); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(fileExists(dir.file("touched")));
  EXPECT_FALSE(startDetached(dir.file("no-such-program.exe"), {}));
}

// For example, a, backslash, quote, b contains a quote, so it is quoted; its one backslash before
// the quote becomes 2·1+1 = 3 backslashes. a\b has no space or quote, so it passes unquoted with
// its backslash literal.
TEST(WindowsCommandLine, StandardQuoting) {
  struct Case {
    std::vector<std::string> argv;
    std::string line;
  } cases[] = {
      {{"a", "b"}, "a b"},
      {{"a b"}, "\"a b\""},
      {{""}, "\"\""},
      {{"a\"b"}, "\"a\\\"b\""},
      {{"a\\b"}, "a\\b"},
      {{"a b\\"}, "\"a b\\\\\""},
      {{"a\\\"b"}, "\"a\\\\\\\"b\""},
      {{"C:\\Program Files\\x.exe", "-File", "C:\\Windows\\Temp\\vx-1.ps1"},
       "\"C:\\Program Files\\x.exe\" -File C:\\Windows\\Temp\\vx-1.ps1"},
      {{"tab\there"}, "\"tab\there\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(windowsCommandLine(c.argv), c.line);
  }
}

}  // namespace
}  // namespace vx
