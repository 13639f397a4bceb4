#pragma once

#include <string>
#include <vector>

namespace vx {

// A detached, hidden command: the program, its arguments and the folder it starts in.
struct DetachedRun {
  std::string program;
  std::vector<std::string> args;
  std::string folder;
};

// The cmd run that removes dir once the uninstaller inside it has ended. cmd starts in dir's
// parent and names the folder only by its last element, so no part of the path is ever read
// as cmd syntax (& ^ % ( ) and spaces are all harmless). It waits two seconds, then tries to
// remove the folder, and while the folder is still there (a running image cannot be
// deleted) it waits and tries again, for about five minutes. cmdExe and pingExe are
// the tools' full paths. Returns an empty program when dir has no parent folder that cmd can
// start in (a share's UNC path), where removing by a relative name would not be safe.
DetachedRun delayedFolderRemoval(const std::string& dir, const std::string& cmdExe,
                                 const std::string& pingExe);

}  // namespace vx
