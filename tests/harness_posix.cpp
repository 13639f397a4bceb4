#include "platform/env.h"
#include "platform/fs.h"
#include "tests/client_harness.h"

namespace vx::test {

// chromium first on PATH for the app window, $BROWSER for the default browser.
void installFakeBrowsers(const std::string& fake, const std::string& root,
                         std::vector<std::unique_ptr<ScopedEnv>>& env) {
  std::string bin = joinPath(root, "bin");
  makeDirs(bin);
  copyExecutable(fake, joinPath(bin, "chromium"));
  copyExecutable(fake, joinPath(bin, "default-browser"));
  env.push_back(std::make_unique<ScopedEnv>("PATH", bin + ":" + getEnv("PATH")));
  env.push_back(std::make_unique<ScopedEnv>("BROWSER", joinPath(bin, "default-browser")));
}

}  // namespace vx::test
namespace vx::test {
bool defaultBrowserRecorded() { return true; }
}  // namespace vx::test
namespace vx::test {
std::string answeringLoopback() { return "127.77.0.1"; }
}  // namespace vx::test
