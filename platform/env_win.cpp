/*
 * Windows environment and folder helpers, converting between UTF-8 and the wide API and sizing
 * each buffer from what the call reports.
 */
#include <windows.h>

#include "platform/env.h"
#include "platform/utf16_win.h"

namespace vx {

std::string getEnv(const std::string& name) {
  std::wstring w = widen(name);
  // With no buffer the call returns the size needed, including the terminating NUL. Given a
  // buffer, it returns the length without the NUL, and resize keeps that length.
  DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
  if (n == 0) return "";
  std::wstring buf(n, L'\0');
  n = GetEnvironmentVariableW(w.c_str(), buf.data(), n);
  buf.resize(n);
  return narrow(buf);
}

void setEnv(const std::string& name, const std::string& value) {
  std::wstring v = widen(value);
  SetEnvironmentVariableW(widen(name).c_str(), value.empty() ? nullptr : v.c_str());
}

std::string exePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return "";
    // A result equal to the buffer size means the path was cut, so the buffer doubles and the call
    // repeats, for example from 260 to 520.
    if (n < buf.size()) {
      buf.resize(n);
      return narrow(buf);
    }
    buf.resize(buf.size() * 2);
  }
}

std::string systemDir() {
  wchar_t buf[MAX_PATH];
  UINT n = GetSystemDirectoryW(buf, MAX_PATH);
  return n && n < MAX_PATH ? narrow(std::wstring_view(buf, n))
                           : std::string("C:\\Windows\\System32");
}

std::string tempDir() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  // GetTempPathW ends the path with a separator, which the loop below strips. A root such as "C:\"
  // keeps it, since three characters always stay.
  std::string t = n ? narrow(std::wstring_view(buf, n)) : std::string();
  while (t.size() > 3 && (t.back() == '\\' || t.back() == '/')) t.pop_back();
  return t;
}

std::string currentDir() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return "";
  std::wstring buf(n, L'\0');
  n = GetCurrentDirectoryW(n, buf.data());
  if (n == 0 || n >= buf.size()) return "";
  buf.resize(n);
  return narrow(buf);
}

bool setCurrentDir(const std::string& path) {
  return SetCurrentDirectoryW(widen(path).c_str()) != 0;
}

}  // namespace vx
