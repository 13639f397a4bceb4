#include <windows.h>

#include <cstdint>

#include "client/dns/powershell.h"
#include "client/dns/script_file.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/secure_random.h"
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

std::string createScriptFile(const std::string& dir, const std::string& content,
                             std::string* error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t n = 0;
    if (!secureRandom(&n, sizeof n)) {
      *error = "random source failed";
      return "";
    }
    std::string path = joinPath(dir, "vx-" + std::to_string(n) + ".ps1");
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD e = GetLastError();
      if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) continue;
      *error = "open " + path + ": " + winErrorText(e);
      return "";
    }
    // Write failures are left for PowerShell to report: the run fails on a short script.
    std::size_t done = 0;
    while (done < content.size()) {
      DWORD w = 0;
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1 << 20));
      if (!WriteFile(h, content.data() + done, chunk, &w, nullptr) || w == 0) break;
      done += w;
    }
    CloseHandle(h);
    return path;
  }
  *error = "cannot create a new script file in " + dir;
  return "";
}

}  // namespace vx
