/*
 * Reads MachineGuid from the registry's 64-bit view as UTF-16 and narrows it, giving "" on any
 * failure.
 */
#include <windows.h>

#include "platform/machine_id.h"
#include "platform/scoped_handle_win.h"
#include "platform/utf16_win.h"

namespace vx {

std::string machineGUID() {
  ScopedRegistryKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0,
                    KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) != ERROR_SUCCESS)
    return "";
  // RegGetValueW with RRF_RT_REG_SZ refuses other types and guarantees the terminator.
  DWORD bytes = 0;
  // This first call only reports the size in bytes, terminator included; less than one wchar_t
  // cannot hold even that.
  if (RegGetValueW(key.get(), nullptr, L"MachineGuid", RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
          ERROR_SUCCESS ||
      bytes < sizeof(wchar_t))
    return "";
  std::wstring value(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(key.get(), nullptr, L"MachineGuid", RRF_RT_REG_SZ, nullptr, value.data(),
                   &bytes) != ERROR_SUCCESS)
    return "";
  // Cuts at the first null so the terminator is not kept.
  value.resize(wcsnlen(value.c_str(), bytes / sizeof(wchar_t)));
  return narrow(value);
}

}  // namespace vx
