#include <windows.h>

#include "platform/env.h"
#include "platform/fs/fs.h"
#include "platform/scoped_handle_win.h"
#include "tests/integration/client_harness.h"

namespace vx::test {

// Edge under a ProgramFiles(x86) of the test's own; the other candidate folders are empty. The
// default browser stays the system's (rundll32), which the tests avoid reaching.
void installFakeBrowsers(const std::string& fake, const std::string& root,
                         std::vector<std::unique_ptr<ScopedEnv>>& env) {
  std::string pf86 = joinPath(root, "pf86");
  std::string edge = joinPath(pf86, "Microsoft\\Edge\\Application");
  makeDirs(edge);
  copyExecutable(fake, joinPath(edge, "msedge.exe"));
  env.push_back(std::make_unique<ScopedEnv>("ProgramFiles(x86)", pf86));
  env.push_back(std::make_unique<ScopedEnv>("ProgramFiles", joinPath(root, "pf")));
  env.push_back(std::make_unique<ScopedEnv>("LocalAppData", joinPath(root, "local")));
}

}  // namespace vx::test
namespace vx::test {
bool defaultBrowserRecorded() { return false; }
}  // namespace vx::test
namespace vx::test {
// The lock is a named mutex; it is gone once no process holds a handle to it.
bool waitInstanceLockFree(std::chrono::milliseconds limit) {
  return eventually(
      [] {
        ScopedKernelHandle h(OpenMutexW(SYNCHRONIZE, FALSE, L"Global\\Verdanox-Windows-Single"));
        return !h.valid();
      },
      limit);
}
}  // namespace vx::test
