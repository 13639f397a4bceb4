#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vx {

// The app-mode browsers to try, in order, as full paths that may or may not exist.
// Windows: Edge under %ProgramFiles(x86)% and %ProgramFiles%, then Chrome under %ProgramFiles%,
// %ProgramFiles(x86)% and %LocalAppData%; a candidate whose variable is unset is left out, so
// that no relative path is ever started. POSIX: microsoft-edge, google-chrome and chromium,
// each where PATH first finds it as an executable file.
std::vector<std::string> appBrowserCandidates();

// Starts program with args in a visible window and does not wait. Returns a function that
// blocks until the process has ended (and then releases it), or an empty function when the
// start failed.
std::function<void()> startVisible(const std::string& program,
                                   const std::vector<std::string>& args);

// Hands address to the system's default handler in a hidden child that is not waited for;
// errors are ignored. Windows: rundll32.exe from the system folder (never a search-path
// lookup: the client runs elevated) with "url.dll,FileProtocolHandler" and the address.
// POSIX: $BROWSER when set, else xdg-open, with the address.
void openDefaultBrowser(const std::string& address);

}  // namespace vx
