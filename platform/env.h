#pragma once

#include <string>

namespace vx {

// The environment variable's value, or "" when it is unset.
std::string getEnv(const std::string& name);

// Sets (or, with an empty value, removes) an environment variable of this process.
void setEnv(const std::string& name, const std::string& value);

// Full path of the running executable, or "" when it cannot be found.
std::string exePath();

// The system's folder of trusted tools (Windows: the System32 folder; POSIX: "/usr/bin").
std::string systemDir();

// A folder for temporary files (Windows: GetTempPathW; POSIX: $TMPDIR or "/tmp").
std::string tempDir();

// This process's working folder, or "" when it cannot be read.
std::string currentDir();

// Makes path this process's working folder. False when that fails.
bool setCurrentDir(const std::string& path);

}  // namespace vx
