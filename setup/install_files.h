#pragma once

#include <string>
#include <string_view>

// File steps of the install flow that report the system's own error text, which the setup
// program shows to the user.
namespace vx {

// Creates the folder and any missing parent (mode 0755 where modes apply). Returns "" on
// success (also when it already exists) or the system's error text.
std::string createFolder(const std::string& path);

// Creates or truncates the file and writes data to it (an ordinary file; on POSIX with the
// given mode before the umask). Returns "" on success or the system's error text.
std::string writeWholeFile(const std::string& path, std::string_view data, unsigned mode);

}  // namespace vx
