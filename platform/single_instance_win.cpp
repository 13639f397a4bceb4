#include <windows.h>

#include "platform/single_instance.h"
#include "platform/utf16_win.h"

namespace vx {

bool takeInstanceLock(const std::string& name) {
  std::wstring wide = widen(name);
  // The handle is deliberately never closed: the mutex must live as long as the process.
  HANDLE h = CreateMutexW(nullptr, FALSE, wide.c_str());
  if (!h) return true;
  return GetLastError() != ERROR_ALREADY_EXISTS;
}

}  // namespace vx
