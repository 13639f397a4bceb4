#pragma once

#include <string>

namespace vx {

// The identifier the system assigns to this installation, as stored (no trimming, no case
// change). Windows: the string value MachineGuid of HKLM\SOFTWARE\Microsoft\Cryptography,
// read through the 64-bit registry view with query access only. POSIX: the content of
// /etc/machine-id. "" when it cannot be read.
std::string machineGUID();

// Creates or replaces the file with data, readable and writable by its owner only (POSIX: mode
// 0600, also when the file existed with wider rights; Windows: the per-user data folder's
// rights). False on any failure.
bool writeOwnerOnlyFile(const std::string& path, const std::string& data);

}  // namespace vx
