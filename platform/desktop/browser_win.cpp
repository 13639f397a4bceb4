/*
 * Windows side of the browser helpers. Candidates are fixed install paths built from environment
 * folders. startVisible starts a program by its full name and returns a waiter on its process
 * handle. The default browser opens through rundll32 from the system folder.
 */
#include <windows.h>

#include <memory>

#include "platform/desktop/browser.h"
#include "platform/env.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "platform/scoped_handle_win.h"
#include "platform/utf16_win.h"

namespace vx {

std::vector<std::string> appBrowserCandidates() {
  static const std::pair<const char*, const char*> kCandidates[] = {
      {"ProgramFiles(x86)", "Microsoft\\Edge\\Application\\msedge.exe"},
      {"ProgramFiles", "Microsoft\\Edge\\Application\\msedge.exe"},
      {"ProgramFiles", "Google\\Chrome\\Application\\chrome.exe"},
      {"ProgramFiles(x86)", "Google\\Chrome\\Application\\chrome.exe"},
      {"LocalAppData", "Google\\Chrome\\Application\\chrome.exe"},
  };
  std::vector<std::string> out;
  for (const auto& [var, rel] : kCandidates) {
    std::string base = getEnv(var);
    if (!base.empty()) out.push_back(joinPath(base, rel));
  }
  return out;
}

std::function<void()> startVisible(const std::string& program,
                                   const std::vector<std::string>& args) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  // CreateProcessW may write into its command-line buffer, so it gets a mutable wide string. The
  // application name is passed as well, so no search path is used.
  std::wstring cmd = widen(windowsCommandLine(argv));
  std::wstring app = widen(program);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    return {};
  }
  ScopedKernelHandle thread(pi.hThread);
  // Only the process handle is kept for the waiter, held behind a shared_ptr so the lambda stays
  // copyable as std::function requires.
  auto process = std::make_shared<ScopedKernelHandle>(pi.hProcess);
  return [process] { WaitForSingleObject(process->get(), INFINITE); };
}

void openDefaultBrowser(const std::string& address) {
  startDetached(joinPath(systemDir(), "rundll32.exe"), {"url.dll,FileProtocolHandler", address});
}

}  // namespace vx
