#include <unistd.h>

#include <cerrno>
#include <sys/stat.h>

#include "client/dns/powershell.h"
#include "client/dns/script_file.h"
#include "platform/env.h"
#include "platform/fs/fs.h"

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

}  // namespace vx
