#pragma once

#include <string>

#include "client/context/context.h"
#include "setup/flows.h"

namespace vx {

// Full path of a system tool in the system folder ("cmd" gives ...\System32\cmd.exe;
// "powershell.exe" its folder under WindowsPowerShell). Tools are never looked up on the
// search path: the setup program runs elevated, often from a Downloads folder, and a file
// planted there or in the working folder must not run in a tool's place.
std::string systemToolPath(const std::string& tool);

// Starts exe without waiting, its window shown as usual. Failures are ignored.
void launchProgram(const std::string& exe);

// The real operations: message boxes captioned "verdanox" and brought to the front, hidden
// runs of system tools, the detached start of a command in a given folder, and the put-back of a
// client's resolvers through ctx, which must outlive the operations.
SetupOps systemOps(ClientContext& ctx);

// The places from LOCALAPPDATA and APPDATA, the carried client and this program's path.
SetupInput systemInput(std::string_view image);

}  // namespace vx
