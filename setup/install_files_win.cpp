/*
 * Win32 versions of the file steps: paths are widened to UTF-16, folders come from the recursive
 * makeDir, and Win32 codes become text through winErrorText.
 */
#include <windows.h>

#include "platform/utf16_win.h"
#include "setup/install_files.h"

namespace vx {
namespace {

// Closes the handle when the scope ends, so each early return in writeWholeFile releases the file.
struct Handle {
  HANDLE h;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

bool isDir(const std::wstring& p) {
  DWORD attr = GetFileAttributesW(p.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates p, first creating its missing parents. Returns 0 or the Win32 error code.
DWORD makeDir(const std::wstring& p) {
  if (CreateDirectoryW(p.c_str(), nullptr)) return 0;
  DWORD err = GetLastError();
  // Only a missing parent leads to recursion: the parent is made first, then p is tried once more;
  // for C:\a\b this makes C:\a and then retries C:\a\b.
  if (err == ERROR_PATH_NOT_FOUND) {
    std::size_t cut = p.find_last_of(L"\\/");
    if (cut == std::wstring::npos || cut == 0) return err;
    std::wstring parent = p.substr(0, cut);
    if (parent.back() == L':') return err;  // the drive itself is missing
    if (DWORD e = makeDir(parent)) return e;
    if (CreateDirectoryW(p.c_str(), nullptr)) return 0;
    err = GetLastError();
  }
  // Something that already exists at p but is not a folder becomes ERROR_DIRECTORY instead of
  // success.
  if (err == ERROR_ALREADY_EXISTS) return isDir(p) ? 0 : ERROR_DIRECTORY;
  return err;
}

}  // namespace

std::string createFolder(const std::string& path) {
  DWORD err = makeDir(widen(path));
  return err ? winErrorText(err) : std::string();
}

std::string writeWholeFile(const std::string& path, std::string_view data, unsigned) {
  Handle f{CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return winErrorText(GetLastError());
  while (!data.empty()) {
    // WriteFile takes a DWORD count, so each call writes at most 1 GiB.
    DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD done = 0;
    if (!WriteFile(f.h, data.data(), chunk, &done, nullptr)) return winErrorText(GetLastError());
    data.remove_prefix(done);
  }
  return "";
}

}  // namespace vx
