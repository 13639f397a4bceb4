#include <windows.h>

#include <mutex>

#include "platform/fs.h"
#include "platform/utf16_win.h"

namespace vx {

namespace {

// Owns a file HANDLE.
class File {
 public:
  explicit File(HANDLE h) : h_(h) {}
  ~File() {
    if (ok()) CloseHandle(h_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// Opens the path itself, never what a reparse point (symbolic link, junction, mount point) in
// its last element would lead to, and refuses it when it is one.
HANDLE openNoReparse(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
  HANDLE h = CreateFileW(widen(path).c_str(), access, share, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    CloseHandle(h);
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

bool writeAll(HANDLE h, std::string_view data) {
  DWORD written = 0;
  if (data.empty()) return true;
  return WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
         written == data.size();
}

}  // namespace

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
  out += name;
  return out;
}

bool makeDirs(const std::string& path) {
  if (path.empty()) return false;
  std::wstring w = widen(path);
  DWORD attr = GetFileAttributesW(w.c_str());
  if (attr != INVALID_FILE_ATTRIBUTES) return (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
  size_t cut = path.find_last_of("\\/");
  if (cut != std::string::npos && cut > 0 && path[cut - 1] != ':') makeDirs(path.substr(0, cut));
  return CreateDirectoryW(w.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool readFile(const std::string& path, std::string& out) {
  File f(openNoReparse(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       OPEN_EXISTING));
  if (!f.ok()) return false;
  out.clear();
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(f.get(), buf, sizeof buf, &got, nullptr)) return false;
    if (got == 0) return true;
    out.append(buf, got);
  }
}

bool writeFile(const std::string& path, std::string_view data) {
  // OPEN_ALWAYS and an explicit truncation: CREATE_ALWAYS would empty a planted link's file
  // itself before the check could refuse it.
  File f(openNoReparse(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS));
  return f.ok() && SetEndOfFile(f.get()) && writeAll(f.get(), data);
}

bool writeNewFile(const std::string& path, std::string_view data) {
  // DeleteFileW removes a symbolic link itself, never its target.
  if (!DeleteFileW(widen(path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  File f(openNoReparse(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW));
  return f.ok() && writeAll(f.get(), data);
}

bool isPlainDir(const std::string& path) {
  DWORD attr = GetFileAttributesW(widen(path).c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attr & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool appendOnce(const std::string& path, std::string_view data) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the end atomically, so
  // other processes cannot split a line. Within this process the appends also take turns: a
  // write may come back short and need a second call, and Wine finds the end and writes in two
  // steps, which lets two threads' writes overlap.
  static std::mutex appendMu;
  std::lock_guard lock(appendMu);
  File f(openNoReparse(path, FILE_APPEND_DATA | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS));
  return f.ok() && writeAll(f.get(), data);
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
  HANDLE h = FindFirstFileExW(widen(joinPath(dir, std::string(prefix) + "*")).c_str(),
                              FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    // Links, junctions and mount points are reparse points: never listed, never followed.
    if (fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    std::string name = narrow(fd.cFileName);
    // The pattern also matches short 8.3 names; only the real name counts.
    if (name.starts_with(prefix)) out.push_back(std::move(name));
  } while (FindNextFileW(h, &fd));
  FindClose(h);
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
