#pragma once

#include <string>
#include <vector>

// Pieces of the PowerShell runner shared by its portable and target-specific files.
namespace vx {

// Creates a new file "vx-<digits>.ps1" in dir (never an existing one; a clash is retried with
// new digits) holding content. Returns its full path, or "" with the creation error in *error.
std::string createScriptFile(const std::string& dir, const std::string& content,
                             std::string* error);

// Extra environment for the PowerShell child ("NAME=value" entries).
std::vector<std::string> psChildEnv();

}  // namespace vx
