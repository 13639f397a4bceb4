#pragma once

#include <string>

namespace vx {

// The computer's anonymous identifier: 64 lowercase hexadecimal characters, SHA-256 of
// "verdanox-device:" and the device seed. Computed once per process, on the first call, even
// when several threads ask at once; later calls return the same string. Never fails.
std::string deviceID();

// The identifier for a machine GUID as read from the system and the folder holding "dev.id".
// The GUID, trimmed and lower-cased, is the seed when it has at least 8 bytes; otherwise the
// trimmed content of dev.id when that has at least 16 bytes; otherwise a fresh random
// 48-character seed, written to dev.id (mode 0600) whether or not the write succeeds. A dev.id
// that is not a regular file, or that has another name (a hard link), is neither read nor
// written.
std::string deviceIdFor(const std::string& machineGuid, const std::string& dir);

}  // namespace vx
