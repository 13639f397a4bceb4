/*
 * POSIX side of the browser helpers. Candidates are found by walking PATH. startVisible spawns a
 * program without any search and hands back a waiter that reaps the child. The default browser is
 * $BROWSER or xdg-open, started detached.
 */
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/desktop/browser.h"
#include "platform/env.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "platform/process/spawn_attr_posix.h"

extern char** environ;

namespace vx {

namespace {

// Where PATH first finds name as an executable regular file, or "".
std::string onPath(const std::string& name) {
  std::string path = getEnv("PATH");
  std::size_t start = 0;
  // The <= also visits the entry after a trailing colon. For PATH "/usr/bin::/bin" the entries are
  // "/usr/bin", "" (skipped) and "/bin".
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;  // an empty entry would mean the working folder
    std::string full = joinPath(dir, name);
    struct stat st {};
    // A folder, or a file of that name that is not executable, is passed over, so the search goes
    // on to later entries.
    if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0)
      return full;
  }
  return "";
}

}  // namespace

std::vector<std::string> appBrowserCandidates() {
  std::vector<std::string> out;
  for (const char* name : {"microsoft-edge", "google-chrome", "chromium"}) {
    std::string full = onPath(name);
    if (!full.empty()) out.push_back(full);
  }
  return out;
}

std::function<void()> startVisible(const std::string& program,
                                   const std::vector<std::string>& args) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> ptrs;
  for (std::string& a : argv) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  pid_t pid = 0;
  DefaultSignalsAttr attr;
  // posix_spawn, unlike posix_spawnp, takes program as given and does no PATH search. ptrs point
  // into argv, which lives until the call returns.
  if (::posix_spawn(&pid, program.c_str(), nullptr, attr.get(), ptrs.data(), environ) != 0)
    return {};
  return [pid] {
    int status = 0;
    // waitpid also reaps the child; a wait cut short by a signal is retried.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  };
}

void openDefaultBrowser(const std::string& address) {
  std::string program = getEnv("BROWSER");
  if (program.empty()) program = "xdg-open";
  startDetached(program, {address});
}

}  // namespace vx
