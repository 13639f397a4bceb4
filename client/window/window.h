#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "client/context/context.h"

// Puts the page on screen: the embedded web view, else an app-mode browser window, else the
// default browser.
namespace vx {

// Shows the page in the embedded web view and runs its message loop until the window closes.
// The open window keeps the client (EmbeddedWindowOpen on ctx). True once the user closed it; false
// when the web view cannot be used ("webview2 unavailable" or "webview panic: ..." in the log), and
// then the caller opens a browser window instead. Windows only: elsewhere there is no web view, and
// this logs "webview2 unavailable".
bool runWindow(ClientContext& ctx, const std::string& address);

// Starts the first app-mode browser that exists and starts (Edge or Chrome; see
// appBrowserCandidates) with the address and a profile of the client's own, and returns at once.
// A reaper thread waits for the browser; a report check opens the default browser as well when
// the page has sent no heartbeat (ctx.heartbeatSeen) after reportDelay. With no browser started,
// the default browser opens at once.
void openWindow(const ClientContext& ctx, const std::string& address,
                std::chrono::milliseconds reportDelay = std::chrono::seconds(20));

// The seven app-mode arguments, in order, for address and the profile folder.
std::vector<std::string> appModeArgs(const std::string& address, const std::string& profile);

// Hands address to the default browser; fire and forget.
void openBrowser(const std::string& address);

}  // namespace vx
