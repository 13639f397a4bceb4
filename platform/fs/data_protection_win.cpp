/*
 * Implements protect and unprotect on Windows through one helper, dpapi, which hands a copy of the
 * input to CryptProtectData or CryptUnprotectData. It passes no description, entropy or prompt and
 * no flags, then copies the system-allocated output into a string and releases it with LocalFree.
 */
#include <windows.h>

#include <wincrypt.h>

#include <cstdint>

#include "platform/fs/data_protection.h"
#include "platform/utf16_win.h"

namespace vx {

// The byte-buffer descriptor the data-protection calls take: the layout of DATA_BLOB.
struct dataBlob {
  std::uint32_t cb;
  unsigned char* pb;
};
// The reinterpret_casts below rely on this struct matching DATA_BLOB in size and field offset.
static_assert(sizeof(dataBlob) == sizeof(DATA_BLOB) &&
              offsetof(dataBlob, pb) == offsetof(DATA_BLOB, pbData));

Result<std::string> dpapi(const std::string& data, bool protectIt) {
  // Empty input fails before any system call, with the same "empty" text the tests expect.
  if (data.empty()) return Result<std::string>::fail("empty");
  std::string copy = data;  // the calls take a non-const pointer
  dataBlob in{static_cast<std::uint32_t>(copy.size()),
              reinterpret_cast<unsigned char*>(copy.data())};
  dataBlob out{0, nullptr};
  auto* inBlob = reinterpret_cast<DATA_BLOB*>(&in);
  auto* outBlob = reinterpret_cast<DATA_BLOB*>(&out);
  BOOL ok = protectIt ? CryptProtectData(inBlob, nullptr, nullptr, nullptr, nullptr, 0, outBlob)
                      : CryptUnprotectData(inBlob, nullptr, nullptr, nullptr, nullptr, 0, outBlob);
  // The error is the system's text for the last error.
  if (!ok) return Result<std::string>::fail(winErrorText(GetLastError()));
  Result<std::string> r;
  r.value.assign(reinterpret_cast<const char*>(out.pb), out.cb);
  // The output buffer is allocated by the system, so it is freed only after its bytes are copied
  // out.
  LocalFree(out.pb);
  return r;
}

}  // namespace vx
