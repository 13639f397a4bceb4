#include <windows.h>

#include <algorithm>
#include <mutex>

#include "platform/fs/fs.h"
#include "platform/scoped_handle_win.h"
#include "platform/utf16_win.h"

namespace vx {

namespace {

// Opens the path itself, never what a reparse point (symbolic link, junction, mount point) in
// its last element would lead to, and judges what the handle holds: a reparse point, a folder,
// anything but a file on a disk, or under Links::One a file with another name (a hard link) is
// closed again (last error ERROR_CANT_ACCESS_FILE) and the result is invalid.
ScopedKernelHandle openNoReparse(const std::string& path, DWORD access, DWORD share,
                                 DWORD disposition, Links links = Links::Any) {
  ScopedKernelHandle h(CreateFileW(widen(path).c_str(), access, share, nullptr, disposition,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) return h;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h.get(), &info) || GetFileType(h.get()) != FILE_TYPE_DISK ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      (links == Links::One && info.nNumberOfLinks > 1)) {
    h.reset();
    SetLastError(ERROR_CANT_ACCESS_FILE);
  }
  return h;
}

// Writes all of data, in pieces of at most 1 GiB; on failure GetLastError tells why.
bool writeAll(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!WriteFile(h, data.data(), chunk, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    data.remove_prefix(written);
  }
  return true;
}

// Puts the text of the last error (or of code, when given) in *error; always false.
bool fail(std::string* error, DWORD code = 0) {
  if (error) *error = winErrorText(code ? code : GetLastError());
  return false;
}

bool isDir(const std::wstring& p) {
  DWORD attr = GetFileAttributesW(p.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates p, first creating its missing parents. Returns 0 or the Win32 error code.
DWORD makeDir(const std::wstring& p) {
  if (CreateDirectoryW(p.c_str(), nullptr)) return 0;
  DWORD err = GetLastError();
  if (err == ERROR_PATH_NOT_FOUND) {
    std::size_t cut = p.find_last_of(L"\\/");
    if (cut == std::wstring::npos || cut == 0) return err;
    std::wstring parent = p.substr(0, cut);
    if (parent.back() == L':') return err;  // the drive itself is missing
    if (DWORD e = makeDir(parent)) return e;
    if (CreateDirectoryW(p.c_str(), nullptr)) return 0;
    err = GetLastError();
  }
  if (err == ERROR_ALREADY_EXISTS) return isDir(p) ? 0 : ERROR_DIRECTORY;
  return err;
}

}  // namespace

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
  out += name;
  return out;
}

bool makeDirs(const std::string& path, std::string* error) {
  if (path.empty()) return fail(error, ERROR_PATH_NOT_FOUND);
  DWORD err = makeDir(widen(path));
  return err == 0 || fail(error, err);
}

bool readFile(const std::string& path, std::string& out, std::size_t maxBytes, Links links) {
  ScopedKernelHandle f(openNoReparse(path, GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     OPEN_EXISTING, links));
  if (!f.valid()) return false;
  out.clear();
  char buf[65536];
  while (out.size() < maxBytes) {
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(sizeof buf, maxBytes - out.size()));
    DWORD got = 0;
    if (!ReadFile(f.get(), buf, want, &got, nullptr)) return false;
    if (got == 0) break;
    out.append(buf, got);
  }
  return true;
}

// The access rules of a file come from its folder here: the per-user data folders already
// admit only their user and the system, and programs need no mode to be run.
bool writeFile(const std::string& path, std::string_view data, std::string* error, FileAccess,
               Links links) {
  // OPEN_ALWAYS and an explicit truncation: CREATE_ALWAYS would empty a planted link's file
  // itself before the check could refuse it.
  ScopedKernelHandle f(openNoReparse(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, links));
  return (f.valid() && SetEndOfFile(f.get()) && writeAll(f.get(), data)) || fail(error);
}

bool writeNewFile(const std::string& path, std::string_view data) {
  // DeleteFileW removes a symbolic link itself, never its target.
  if (!DeleteFileW(widen(path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  ScopedKernelHandle f(openNoReparse(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW));
  return f.valid() && writeAll(f.get(), data);
}

NewFile createNewFile(const std::string& path, std::string_view data, std::string* error) {
  ScopedKernelHandle f(openNoReparse(path, GENERIC_WRITE, 0, CREATE_NEW));
  if (!f.valid()) {
    DWORD e = GetLastError();
    if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) return NewFile::Exists;
    fail(error, e);
    return NewFile::Failed;
  }
  if (!writeAll(f.get(), data)) {
    fail(error);
    f.reset();
    DeleteFileW(widen(path).c_str());
    return NewFile::Failed;
  }
  return NewFile::Created;
}

bool isPlainDir(const std::string& path) {
  DWORD attr = GetFileAttributesW(widen(path).c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attr & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool appendOnce(const std::string& path, std::string_view data, Links links) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the end atomically, so
  // other processes cannot split a line. Within this process the appends also take turns: a
  // write may come back short and need a second call, and Wine finds the end and writes in two
  // steps, which lets two threads' writes overlap.
  static std::mutex appendMu;
  std::lock_guard lock(appendMu);
  ScopedKernelHandle f(openNoReparse(path, FILE_APPEND_DATA | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     OPEN_ALWAYS, links));
  return f.valid() && writeAll(f.get(), data);
}

std::int64_t fileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &info)) return -1;
  return (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

bool fileExists(const std::string& path) {
  return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool removeFile(const std::string& path) { return DeleteFileW(widen(path).c_str()) != 0; }

std::vector<std::string> listPlainFiles(const std::string& dir, std::string_view prefix) {
  std::vector<std::string> out;
  WIN32_FIND_DATAW fd;
  ScopedFindHandle h(FindFirstFileExW(widen(joinPath(dir, std::string(prefix) + "*")).c_str(),
                                      FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0));
  if (!h.valid()) return out;
  do {
    // Links, junctions and mount points are reparse points: never listed, never followed.
    if (fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    std::string name = narrow(fd.cFileName);
    // The pattern also matches short 8.3 names; only the real name counts.
    if (name.starts_with(prefix)) out.push_back(std::move(name));
  } while (FindNextFileW(h.get(), &fd));
  return out;
}

bool replaceFile(const std::string& from, const std::string& to) {
  std::wstring src = widen(from), dst = widen(to);
  // A scanner or indexer that has the target open for a moment makes the rename fail with a
  // sharing violation; a few short retries ride that out.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(src.c_str(), dst.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    DWORD err = GetLastError();
    if (attempt == 9 || (err != ERROR_SHARING_VIOLATION && err != ERROR_ACCESS_DENIED))
      return false;
    Sleep(5);
  }
}

}  // namespace vx
