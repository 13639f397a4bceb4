#pragma once

#include <chrono>
#include <string>

// What the setup program's end-to-end tests under Wine share.
namespace vx::e2e {

// A file beside the running test executable (the build's other outputs live there).
std::string besideTest(const std::string& rel);

// The data of one value of the uninstall entry, or "<missing>".
std::string regValue(const std::string& name);

// Waits up to limit for path (a file or a folder) to disappear. False when it is still there.
bool waitGone(const std::string& path, std::chrono::seconds limit);

}  // namespace vx::e2e
