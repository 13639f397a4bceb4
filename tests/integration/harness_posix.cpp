#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

#include "platform/env.h"
#include "platform/fs/fs.h"
#include "platform/scoped_fd_posix.h"
#include "tests/integration/client_harness.h"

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
// The lock is an abstract Unix socket name; binding it (and letting go at once) tells if it is
// free.
bool waitInstanceLockFree(std::chrono::milliseconds limit) {
  const std::string name = "Global\\Verdanox-Windows-Single";
  return eventually(
      [&] {
        ScopedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd.valid()) return true;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path + 1, name.data(), name.size());
        auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        return ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), size) == 0;
      },
      limit);
}
}  // namespace vx::test
