#pragma once

#include <string>

namespace vx {

// True when the process runs with administrator rights. Windows: the raw device
// "\\.\PHYSICALDRIVE0" can be opened for reading (it is closed again at once, nothing is read).
// POSIX stand-in: the effective user is root.
bool isAdmin();

// Starts program again with administrator rights (Windows: ShellExecuteW with the verb "runas",
// no parameters, normal window), which shows the elevation prompt. True when the elevated copy
// was started; false when the prompt was declined, the start failed or program is empty.
// POSIX stand-in: there is no prompt to show, so it always returns false.
bool runElevated(const std::string& program);

}  // namespace vx
