#include "setup/removal.h"

#include "platform/process/process.h"

namespace vx {
namespace {

constexpr std::size_t kCmdLineLimit = 8191 - 1;

}  // namespace

DetachedRun delayedFolderRemoval(const std::string& dir, const std::string& cmdExe,
                                 const std::string& pingExe) {
  const std::size_t cut = dir.find_last_of("\\/");
  // cmd cannot start in a UNC folder: it would fall back to the Windows folder and the
  // relative name below would then point somewhere else.
  if (cut == std::string::npos || cut == 0 || cut + 1 == dir.size() || dir.rfind("\\\\", 0) == 0 ||
      dir.rfind("//", 0) == 0)
    return {};
  const std::string parent = dir.substr(0, cut);
  const std::string name = dir.substr(cut + 1);
  if (name.find_first_of(" \t\"&|<>^%()!") != std::string::npos) return {};

  std::vector<std::string> a{"/d", "/c", pingExe, "-n", "3", "127.0.0.1", ">nul"};
  const std::vector<std::string> attempt{"&", "rmdir", "/s", "/q", name, "2>nul"};
  a.insert(a.end(), attempt.begin(), attempt.end());
  // "if exist X cmd & rest" makes the rest conditional too, so the chain stops as soon as the
  // folder is gone. Tries come a second apart, from the 21st on five seconds apart, for as
  // many as fit in cmd's limit of 8191 characters a line (about five minutes).
  std::size_t length = windowsCommandLine({cmdExe}).size() + windowsCommandLine(a).size() + 1;
  for (int i = 0;; ++i) {
    std::vector<std::string> retry{
        "&", "if", "exist", name + "\\", pingExe, "-n", i < 20 ? "2" : "6", "127.0.0.1", ">nul"};
    retry.insert(retry.end(), attempt.begin(), attempt.end());
    const std::size_t more = windowsCommandLine(retry).size() + 1;
    if (length + more > kCmdLineLimit) break;
    length += more;
    a.insert(a.end(), retry.begin(), retry.end());
  }
  return DetachedRun{cmdExe, a, parent};
}

}  // namespace vx
