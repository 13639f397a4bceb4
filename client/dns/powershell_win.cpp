#include "client/dns/powershell.h"
#include "client/dns/script_file.h"
#include "platform/env.h"
#include "platform/fs/fs.h"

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

}  // namespace vx
