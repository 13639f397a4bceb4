// shellapi.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/env.h"
#include "platform/fs.h"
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
  // The client is a windowed program that asks for elevation itself; the shell starts it
  // as the user would, shown normally and not waited for.
  ShellExecuteW(nullptr, L"open", widen(exe).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace vx
