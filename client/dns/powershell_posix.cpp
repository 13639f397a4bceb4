#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "client/dns/powershell.h"
#include "client/dns/script_file.h"
#include "platform/env.h"
#include "platform/fs.h"

namespace vx {

std::string psScriptDir() {
  std::string dir = joinPath(tempDir(), "verdanox-ps-" + std::to_string(geteuid()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return "";
  // The folder must be ours and closed to everyone else; a planted folder or link is refused.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 077) != 0) {
    return "";
  }
  return dir;
}

std::string psProgram() { return "powershell.exe"; }

std::vector<std::string> psChildEnv() { return {}; }

NewFile createNewFile(const std::string& path, const std::string& content, std::string* error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return NewFile::Exists;
    *error = "open " + path + ": " + std::strerror(errno);
    return NewFile::Failed;
  }
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t w = ::write(fd, content.data() + done, content.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<std::size_t>(w);
  }
  ::close(fd);
  return NewFile::Created;
}

}  // namespace vx
