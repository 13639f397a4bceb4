/*
 * Shows the page in an app-mode browser using a profile folder under the data directory, or else
 * in the default browser. A candidate is used only if its file exists and startVisible returns a
 * wait function, which then runs on a detached thread beside a delayed heartbeat check.
 */
#include "client/window/window.h"

#include <thread>
#include <vector>

#include "client/base/data_dir.h"
#include "client/base/log.h"
#include "client/context/context.h"
#include "platform/desktop/browser.h"
#include "platform/detached_thread.h"
#include "platform/fs/fs.h"

namespace vx {

namespace {

// Opens the default browser when the app window never showed the page. Runs once.
void reportCheck(const ClientContext& ctx, const std::string& address,
                 std::chrono::milliseconds delay) {
  std::this_thread::sleep_for(delay);
  if (ctx.heartbeatSeen.load()) return;
  logf("window did not report; opening default browser");
  openBrowser(address);
}

}  // namespace

std::vector<std::string> appModeArgs(const std::string& address, const std::string& profile) {
  return {"--app=" + address, "--window-size=470,880",      "--user-data-dir=" + profile,
          "--no-first-run",   "--no-default-browser-check", "--disable-features=Translate",
          "--lang=fa"};
}

void openWindow(const ClientContext& ctx, const std::string& address,
                std::chrono::milliseconds reportDelay) {
  std::string profile = joinPath(dataDir(), "window");
  for (const std::string& candidate : appBrowserCandidates()) {
    if (!fileExists(candidate)) continue;
    // An empty function means this browser did not start, so the next candidate is tried.
    std::function<void()> waitExit = startVisible(candidate, appModeArgs(address, profile));
    if (!waitExit) continue;
    startDetached(std::move(waitExit));
    // ctx is captured by reference and must outlive the delay; address and reportDelay are copied.
    startDetached([&ctx, address, reportDelay] { reportCheck(ctx, address, reportDelay); });
    return;
  }
  // Reached when no candidate exists or none started.
  openBrowser(address);
}

void openBrowser(const std::string& address) { openDefaultBrowser(address); }

}  // namespace vx
