#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>

#include "client/core/log.h"
#include "client/core/state.h"
#include "platform/fs.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

// A process killed in the middle of saving leaves either the old or the new file, whole.
TEST(StateStoreKill, KillDuringSaveLeavesACompleteFile) {
  test::TempDir dir;
  test::ScopedEnv appData("AppData", dir.path());
  std::string file = joinPath(joinPath(dir.path(), "Verdanox"), "state.json");
  for (int round = 0; round < 15; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      State& st = state();
      st.Custom = std::vector<Custom>(2000, Custom{"entry", "1.1.1.1", "8.8.8.8"});
      for (int i = 0;; ++i) {
        st.Email = "n" + std::to_string(i) + "@example.com";
        saveStateLocked();  // single-threaded child: no other taker of the lock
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
    EXPECT_EQ(loaded.Custom->size(), 2000u);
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
    state() = State{};
    state().Email = "user@example.com";
    saveStateLocked();  // single-threaded test: no other taker of the lock
    logf("a line");
    EXPECT_EQ(test::slurp(victim), "precious") << c.name;
    EXPECT_FALSE(fileExists(joinPath(victimDir, "state.json"))) << c.name;
    EXPECT_FALSE(fileExists(joinPath(victimDir, "log.txt"))) << c.name;
    std::string saved = test::slurp(dir.file("Verdanox/state.json"));
    EXPECT_EQ(saved.find("user@example.com") != std::string::npos, c.stateSaved) << c.name;
  }
  state() = State{};
}

}  // namespace
}  // namespace vx
