#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include "platform/fs/fs.h"
#include "platform/scoped_fd_posix.h"

namespace vx {

namespace {

// Writes all of data; on failure errno tells why.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Puts the text of errno (or of code, when given) in *error; always false.
bool fail(std::string* error, int code = 0) {
  if (error) *error = std::strerror(code ? code : errno);
  return false;
}

// Opens path without following a link in its last element and without waiting (an open of a
// FIFO would wait for its other end), then judges what the descriptor holds: anything but a
// regular file, or under Links::One a file with another name, is closed again (errno EINVAL or
// EMLINK) and the result is invalid.
ScopedFd openChecked(const std::string& path, int flags, mode_t mode, Links links = Links::Any) {
  ScopedFd f(::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode));
  if (!f.valid()) return f;
  struct stat st {};
  if (::fstat(f.get(), &st) != 0) {
    int code = errno;
    f.reset();
    errno = code;
  } else if (!S_ISREG(st.st_mode) || (links == Links::One && st.st_nlink > 1)) {
    f.reset();
    errno = S_ISREG(st.st_mode) ? EMLINK : EINVAL;
  }
  return f;
}

mode_t modeFor(FileAccess access) {
  switch (access) {
    case FileAccess::OwnerOnly:
      return 0600;
    case FileAccess::Program:
      return 0755;
    case FileAccess::Shared:
      break;
  }
  return 0666;
}

}  // namespace

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

bool makeDirs(const std::string& path, std::string* error) {
  if (path.empty()) return fail(error, ENOENT);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) || fail(error, ENOTDIR);
  size_t cut = path.find_last_of('/');
  if (cut != std::string::npos && cut > 0 && !makeDirs(path.substr(0, cut), error)) return false;
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  if (errno != EEXIST) return fail(error);
  // Made by someone else meanwhile; it still has to be a folder.
  return (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) || fail(error, ENOTDIR);
}

bool readFile(const std::string& path, std::string& out, std::size_t maxBytes, Links links) {
  ScopedFd f = openChecked(path, O_RDONLY, 0, links);
  if (!f.valid()) return false;
  out.clear();
  char buf[65536];
  while (out.size() < maxBytes) {
    ssize_t n = ::read(f.get(), buf, std::min(sizeof buf, maxBytes - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return true;
}

bool writeFile(const std::string& path, std::string_view data, std::string* error,
               FileAccess access, Links links) {
  // Emptied only once judged: O_TRUNC would empty a planted hard link's file before the check.
  ScopedFd f = openChecked(path, O_WRONLY | O_CREAT, modeFor(access), links);
  if (!f.valid() || ::ftruncate(f.get(), 0) != 0) return fail(error);
  // The mode given to open applies only to a new file.
  if (access == FileAccess::OwnerOnly && ::fchmod(f.get(), 0600) != 0) return fail(error);
  // fsync so that a rename that follows never exposes an empty file after a crash.
  return (writeAll(f.get(), data) && ::fsync(f.get()) == 0) || fail(error);
}

bool writeNewFile(const std::string& path, std::string_view data) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
  ScopedFd f = openChecked(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
  return f.valid() && writeAll(f.get(), data) && ::fsync(f.get()) == 0;
}

NewFile createNewFile(const std::string& path, std::string_view data, std::string* error) {
  ScopedFd f = openChecked(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!f.valid()) {
    if (errno == EEXIST) return NewFile::Exists;
    fail(error);
    return NewFile::Failed;
  }
  if (!writeAll(f.get(), data)) {
    fail(error);
    ::unlink(path.c_str());
    return NewFile::Failed;
  }
  return NewFile::Created;
}

bool isPlainDir(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool appendOnce(const std::string& path, std::string_view data, Links links) {
  ScopedFd f = openChecked(path, O_WRONLY | O_APPEND | O_CREAT, 0666, links);
  if (!f.valid()) return false;
  ssize_t n;
  do {
    n = ::write(f.get(), data.data(), data.size());
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(data.size());
}

std::int64_t fileSize(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::vector<std::string> listPlainFiles(const std::string& dir, std::string_view prefix) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (!name.starts_with(prefix)) continue;
    struct stat st {};
    // lstat: a link is judged as the link itself, never by what it points to.
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      out.emplace_back(name);
  }
  ::closedir(d);
  return out;
}

bool replaceFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace vx
