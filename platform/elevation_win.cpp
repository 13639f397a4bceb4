#include <windows.h>

#include <shellapi.h>

#include "platform/elevation.h"
#include "platform/scoped_handle_win.h"
#include "platform/utf16_win.h"

namespace vx {

bool isAdmin() {
  // Only an elevated token may open the raw disk; this is the cheapest reliable check.
  ScopedKernelHandle disk(CreateFileW(L"\\\\.\\PHYSICALDRIVE0", GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
  return disk.valid();
}

bool runElevated(const std::string& program) {
  std::wstring file = widen(program);
  HINSTANCE r = ShellExecuteW(nullptr, L"runas", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(r) > 32;
}

}  // namespace vx
