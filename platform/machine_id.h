#pragma once

#include <string>

namespace vx {

// The identifier the system assigns to this installation, as stored (no trimming, no case
// change). Windows: the string value MachineGuid of HKLM\SOFTWARE\Microsoft\Cryptography,
// read through the 64-bit registry view with query access only. POSIX: the content of
// /etc/machine-id. "" when it cannot be read.
std::string machineGUID();

}  // namespace vx
