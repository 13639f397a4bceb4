#pragma once

#include <string>

#include "platform/result.h"

namespace vx {

// Protects (protectIt true) or unprotects bytes for the current user account.
// Windows: CryptProtectData / CryptUnprotectData with flags 0 and no entropy, prompt or
// description. POSIX stand-in: AES-256-GCM with a random nonce under a per-user key file of
// mode 0600 outside the data folder. Empty input fails with "empty"; unprotect fails on data
// that this user's key did not make. Every protect call gives a different blob.
Result<std::string> dpapi(const std::string& data, bool protectIt);

inline Result<std::string> protect(const std::string& data) { return dpapi(data, true); }
inline Result<std::string> unprotect(const std::string& data) { return dpapi(data, false); }

}  // namespace vx
