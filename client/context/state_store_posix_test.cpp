#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>

#include "client/base/log.h"
#include "client/context/context.h"
#include "platform/fs/fs.h"
#include "tests/support/context_support.h"
#include "tests/support/fifo_posix.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

// A process killed in the middle of saving leaves either the old or the new file, whole.
TEST(StateStoreKill, KillDuringSaveLeavesACompleteFile) {
  test::TempDir dir;
  test::ScopedEnv appData("AppData", dir.path());
  std::string file = joinPath(joinPath(dir.path(), "Verdanox"), "state.json");
  ClientContext ctx;
  for (int round = 0; round < 15; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      MutexLock lock(ctx.stateMu);
      State& st = ctx.state;
      st.Custom = std::vector<Custom>(kMaxCustom, Custom{std::string(5000, 'e'), "1.1.1.1", ""});
      for (int i = 0;; ++i) {
        st.Email = "n" + std::to_string(i) + "@example.com";
        saveStateLocked(ctx);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * round));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string text;
    if (!readFile(file, text)) continue;  // killed before the first rename
    State loaded;
    decodeState(text, loaded);
    ASSERT_TRUE(loaded.Custom.has_value()) << "round " << round;
    ASSERT_EQ(loaded.Custom->size(), kMaxCustom);
    EXPECT_EQ(loaded.Custom->back().Name.size(), 5000u);
    EXPECT_EQ(loaded.Email.rfind("n", 0), 0u);
  }
}

// The data folder is writable by unelevated programs. Links planted there, or the folder itself
// replaced by a link, must not lead this elevated process to another file.
TEST(StateStoreLinks, PlantedLinksNeitherChangeNorReceiveAnything) {
  struct Case {
    std::string name;
    std::string linkAt;  // relative to AppData
    bool stateSaved;
  } cases[] = {
      {"state.json.tmp", "Verdanox/state.json.tmp", true},
      {"log.txt", "Verdanox/log.txt", true},
      {"the data folder", "Verdanox", false},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    test::ScopedEnv appData("AppData", dir.path());
    std::string victimDir = dir.file("victim");
    makeDirs(victimDir);
    std::string victim = joinPath(victimDir, "file");
    ASSERT_TRUE(writeFile(victim, "precious"));
    makeDirs(dir.file("Verdanox"));
    std::string at = dir.file(c.linkAt);
    if (c.linkAt == "Verdanox") ::rmdir(at.c_str());
    ASSERT_EQ(::symlink(c.linkAt == "Verdanox" ? victimDir.c_str() : victim.c_str(), at.c_str()),
              0);
    ClientContext ctx;
    {
      MutexLock lock(ctx.stateMu);
      ctx.state.Email = "user@example.com";
      saveStateLocked(ctx);
    }
    logf("a line");
    EXPECT_EQ(test::slurp(victim), "precious") << c.name;
    EXPECT_FALSE(fileExists(joinPath(victimDir, "state.json"))) << c.name;
    EXPECT_FALSE(fileExists(joinPath(victimDir, "log.txt"))) << c.name;
    std::string saved = test::slurp(dir.file("Verdanox/state.json"));
    EXPECT_EQ(saved.find("user@example.com") != std::string::npos, c.stateSaved) << c.name;
  }
}

// FIFOs planted at state.json and log.txt hold nothing up: the state keeps its defaults, the
// line is dropped, and the next save puts a file in the FIFO's place.
TEST(StateStoreFifo, FifosAtTheStateAndTheLogHoldNothingUp) {
  test::TempDir dir;
  test::ScopedEnv appData("AppData", dir.path());
  std::string folder = dir.file("Verdanox");
  ASSERT_TRUE(makeDirs(folder));
  std::string stateFile = joinPath(folder, "state.json"), logFile = joinPath(folder, "log.txt");
  ASSERT_TRUE(test::plantFifo(stateFile));
  ASSERT_TRUE(test::plantFifo(logFile));
  ClientContext ctx;
  EXPECT_TRUE(test::returnsWithin([&ctx] { loadState(ctx); }, stateFile, std::chrono::seconds(10)));
  EXPECT_TRUE(test::returnsWithin([] { logf("a line"); }, logFile, std::chrono::seconds(10)));
  EXPECT_EQ(encodeState(test::stateOf(ctx)), encodeState(State{}));
  {
    MutexLock lock(ctx.stateMu);
    ctx.state.IntroSeen = true;
    saveStateLocked(ctx);
  }
  EXPECT_NE(test::slurp(stateFile).find("\"intro_seen\": true"), std::string::npos);
}

}  // namespace
}  // namespace vx
