#pragma once

#include <string>
#include <vector>

// Target-specific pieces of the PowerShell runner (powershell_win.cpp, powershell_posix.cpp).
namespace vx {

// Creates a new file "vx-<digits>.ps1" in dir (never an existing one; a clash is retried with
// new digits) holding content. Returns its full path, or "" with the creation error in *error.
std::string createScriptFile(const std::string& dir, const std::string& content,
                             std::string* error);

// What an attempt to create one script file came to.
enum class NewFile { Created, Exists, Failed };

// Creates path only if it does not exist yet (never following a link), private to this user
// where the target allows, and writes content. Write failures are left for PowerShell to
// report: the run fails on a short script. On Failed, *error holds the creation error.
NewFile createNewFile(const std::string& path, const std::string& content, std::string* error);

// Extra environment for the PowerShell child ("NAME=value" entries).
std::vector<std::string> psChildEnv();

}  // namespace vx
