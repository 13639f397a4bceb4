/*
 * Implements both file steps with std::filesystem and raw POSIX calls, returning the system's
 * error text on failure and an empty string on success.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "setup/install_files.h"

namespace vx {

std::string createFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return ec.message();
  // A path that exists as something other than a folder, or that cannot be checked, is reported as
  // ENOTDIR.
  if (!std::filesystem::is_directory(path, ec)) return std::strerror(ENOTDIR);
  return "";
}

std::string writeWholeFile(const std::string& path, std::string_view data, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return std::strerror(errno);
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes would loop forever, so it is reported as EIO.
    if (n <= 0) {
      std::string err = std::strerror(n < 0 ? errno : EIO);
      ::close(fd);
      return err;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return ::close(fd) == 0 ? std::string() : std::strerror(errno);
}

}  // namespace vx
