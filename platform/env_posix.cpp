/*
 * POSIX environment and folder helpers built on getenv, setenv, readlink and getcwd; failures come
 * back as empty strings.
 */
#include <stdlib.h>
#include <unistd.h>

#include <climits>

#include "platform/env.h"

namespace vx {

std::string getEnv(const std::string& name) {
  const char* v = ::getenv(name.c_str());
  return v ? v : "";
}

void setEnv(const std::string& name, const std::string& value) {
  // An empty value unsets the variable, matching the removal on the Windows side.
  if (value.empty())
    ::unsetenv(name.c_str());
  else
    ::setenv(name.c_str(), value.c_str(), 1);
}

std::string exePath() {
  char buf[PATH_MAX];
  // readlink writes no terminating NUL, so its count n builds the string; a count of 0 or -1 gives
  // "".
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string systemDir() { return "/usr/bin"; }

std::string tempDir() {
  std::string t = getEnv("TMPDIR");
  return t.empty() ? "/tmp" : t;
}

std::string currentDir() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

bool setCurrentDir(const std::string& path) { return ::chdir(path.c_str()) == 0; }

}  // namespace vx
