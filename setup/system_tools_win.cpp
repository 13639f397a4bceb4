#include <windows.h>

#include "platform/env.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "platform/scoped_handle_win.h"
#include "platform/utf16_win.h"
#include "setup/system_ops.h"

namespace vx {

std::string systemToolPath(const std::string& tool) {
  const std::string sys = systemDir();
  if (tool == "powershell.exe") return joinPath(sys, "WindowsPowerShell\\v1.0\\powershell.exe");
  const bool hasExt = tool.size() > 4 && tool.compare(tool.size() - 4, 4, ".exe") == 0;
  return joinPath(sys, hasExt ? tool : tool + ".exe");
}

void launchProgram(const std::string& exe) {
  // CreateProcessW rather than the shell: ShellExecute expands %NAME% inside the path, which
  // would start some other file for a folder name holding percent signs. The setup program
  // is elevated already, so the client's own request for elevation is met. The window is
  // shown as the client chooses, and the client is not waited for.
  std::wstring app = widen(exe);
  std::wstring line = widen(windowsCommandLine({exe}));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                     &pi)) {
    ScopedKernelHandle process(pi.hProcess), thread(pi.hThread);
  }
}

}  // namespace vx
