#include "setup/removal.h"

#include <gtest/gtest.h>

#include "platform/process/process.h"

namespace vx {
namespace {

const char kCmd[] = "C:\\Windows\\system32\\cmd.exe";
const char kPing[] = "C:\\Windows\\system32\\PING.EXE";

TEST(DelayedRemoval, NamesNoPartOfThePathButTheLastElement) {
  const std::string parent = "C:\\Users\\A b'&%PATH%^(x)!%i\\AppData\\Local\\Programs";
  DetachedRun r = delayedFolderRemoval(parent + "\\Verdanox", kCmd, kPing);
  EXPECT_EQ(r.program, kCmd);
  EXPECT_EQ(r.folder, parent);
  std::vector<std::string> argv{r.program};
  argv.insert(argv.end(), r.args.begin(), r.args.end());
  const std::string line = windowsCommandLine(argv);
  // Nothing of the user's part of the path reaches cmd, so none of it can be parsed as
  // syntax, and no argument needed quoting.
  EXPECT_EQ(line.find("Users"), std::string::npos) << line;
  EXPECT_EQ(line.find('"'), std::string::npos) << line;
  EXPECT_EQ(line.find('%'), std::string::npos) << line;
  // First the delay, then the first attempt, then the guarded retries.
  const std::string start = std::string(kCmd) + " /d /c " + kPing +
                            " -n 3 127.0.0.1 >nul & rmdir /s /q Verdanox 2>nul & if exist "
                            "Verdanox\\ " +
                            kPing + " -n 2 127.0.0.1 >nul & rmdir /s /q Verdanox";
  EXPECT_EQ(line.rfind(start, 0), 0u) << line;
  EXPECT_TRUE(line.ends_with("if exist Verdanox\\ " + std::string(kPing) +
                             " -n 6 127.0.0.1 >nul & rmdir /s /q Verdanox 2>nul"))
      << line;
}

TEST(DelayedRemoval, StaysWithinCmdsLineLimit) {
  // A long system folder still leaves the command under cmd's 8191 characters.
  const std::string sys = "D:\\A Rather Long Windows Folder Name\\system32";
  DetachedRun r = delayedFolderRemoval("C:\\x\\Verdanox", sys + "\\cmd.exe", sys + "\\PING.EXE");
  std::vector<std::string> argv{r.program};
  argv.insert(argv.end(), r.args.begin(), r.args.end());
  const std::string line = windowsCommandLine(argv);
  EXPECT_LT(line.size(), 8191u);
  // A tool path with a space is quoted the way cmd reads quotes too.
  EXPECT_NE(line.find("& if exist Verdanox\\ \"" + sys + "\\PING.EXE\" -n 2"), std::string::npos);
}

TEST(DelayedRemoval, RefusesFoldersItCannotNameSafely) {
  for (const char* dir : {"\\\\server\\share\\Verdanox", "//server/share/Verdanox", "Verdanox",
                          "\\Verdanox", "C:\\x\\", "C:\\x\\a&b", "C:\\x\\a b", ""}) {
    EXPECT_TRUE(delayedFolderRemoval(dir, kCmd, kPing).program.empty()) << dir;
  }
  EXPECT_EQ(delayedFolderRemoval("/home/u/.local/Programs/Verdanox", kCmd, kPing).folder,
            "/home/u/.local/Programs");
}

}  // namespace
}  // namespace vx
