#include <windows.h>

#include <algorithm>

#include "client/dns/powershell.h"
#include "client/dns/script_file.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/utf16_win.h"

namespace vx {
namespace {

// The Windows folder, as the parent of the system folder the API reports. Environment
// variables are not trusted here: the client runs elevated with the user's environment.
std::string windowsDir() {
  std::string sys = systemDir();
  std::size_t cut = sys.find_last_of("\\/");
  return cut == std::string::npos ? sys : sys.substr(0, cut);
}

}  // namespace

std::string psScriptDir() { return joinPath(windowsDir(), "Temp"); }

std::string psProgram() { return joinPath(systemDir(), "WindowsPowerShell\\v1.0\\powershell.exe"); }

// Only the system's module folder: module auto-loading from the user's Documents folder would
// run user-writable code with the client's rights.
std::vector<std::string> psChildEnv() {
  return {"PSModulePath=" + joinPath(systemDir(), "WindowsPowerShell\\v1.0\\Modules")};
}

NewFile createNewFile(const std::string& path, const std::string& content, std::string* error) {
  HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) return NewFile::Exists;
    *error = "open " + path + ": " + winErrorText(e);
    return NewFile::Failed;
  }
  std::size_t done = 0;
  while (done < content.size()) {
    DWORD w = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1 << 20));
    if (!WriteFile(h, content.data() + done, chunk, &w, nullptr) || w == 0) break;
    done += w;
  }
  CloseHandle(h);
  return NewFile::Created;
}

}  // namespace vx
