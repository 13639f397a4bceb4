#pragma once

#include <string>
#include <string_view>

// The client's data folder: its state, log and device identifier live there.
namespace vx {

// The data folder (AppData + "Verdanox", or "Verdanox" under the working folder when AppData is
// unset or empty). Created, with missing parents, on every call; creation errors are ignored.
std::string dataDir();

// The path of a file in the data folder (which dataDir creates), or "" when the folder is a
// symbolic link or junction: every file operation then fails, as for a missing folder.
std::string dataFile(std::string_view name);

// The path of state.json in the data folder. Unlike dataDir, creates nothing: for programs that
// only want to know whether a client ever saved its state here.
std::string stateFilePath();

}  // namespace vx
