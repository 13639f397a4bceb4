#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

// Small fixtures shared by the unit and integration tests.
namespace vx::test {

// A fresh, empty folder under the temporary folder, removed with its contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

// Sets an environment variable for the scope and puts the old value back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
};

// Appends `perThread` lines of `width` copies of one letter to path from one thread per letter,
// all at once, through appendOnce.
void appendConcurrently(const std::string& path, const std::string& letters, int perThread,
                        std::size_t width);

// Gives the file at existing a second name, link (a hard link). False when that fails.
bool makeHardLink(const std::string& existing, const std::string& link);

// The file's content, or "<missing>" when it cannot be read.
std::string slurp(const std::string& path);

// Waits up to limit for pred to hold, checking every 20 ms.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit);

// A folder of the source tree or the build tree, from the test's environment.
std::string sourceDir();
std::string binaryDir();

}  // namespace vx::test
