/*
 * On POSIX a tool path is the system folder joined with the name as given, and a program starts
 * detached with no arguments.
 */
#include "platform/env.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "setup/system_ops.h"

namespace vx {

std::string systemToolPath(const std::string& tool) { return joinPath(systemDir(), tool); }

void launchProgram(const std::string& exe) { startDetached(exe, {}); }

}  // namespace vx
