/*
 * Shared test helpers: a polling wait, a randomly named temporary folder removed on destruction,
 * an environment variable restored at scope exit, a concurrent append driver, and readers for
 * files and build paths. Names and paths are UTF-8 strings, converted to std::filesystem paths
 * byte for byte before removal.
 */
#include "tests/support/test_support.h"

#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "platform/fs/fs.h"
#include "platform/secure_random.h"

namespace vx::test {

namespace fs = std::filesystem;

namespace {
// Builds the path from UTF-8 bytes, so non-ASCII names are not read through the system's narrow
// encoding.
fs::path u8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }
}  // namespace

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // pred is checked before the deadline test, so a limit of 0 still gets one check.
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TempDir::TempDir() {
  unsigned char bytes[8];
  secureRandom(bytes, sizeof bytes);
  std::string name = "vx-test-";
  for (unsigned char b : bytes) {
    static const char kHex[] = "0123456789abcdef";
    // Each random byte becomes two hex digits, giving a 16-character suffix.
    name += kHex[b >> 4];
    name += kHex[b & 15];
  }
  path_ = joinPath(tempDir(), name);
  makeDirs(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Grants the owner full rights throughout first, so folders a test made read-only do not stop
  // remove_all; all errors are ignored.
  fs::permissions(u8(path_), fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(u8(path_), ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(u8(path_), ec);
}

std::string TempDir::file(const std::string& name) const { return joinPath(path_, name); }

ScopedEnv::ScopedEnv(std::string name, const std::string& value)
    : name_(std::move(name)), old_(getEnv(name_)) {
  setEnv(name_, value);
}

ScopedEnv::~ScopedEnv() { setEnv(name_, old_); }

void appendConcurrently(const std::string& path, const std::string& letters, int perThread,
                        std::size_t width) {
  std::vector<std::thread> threads;
  for (char c : letters) {
    // c is copied into each thread while path and width are shared by reference; every thread is
    // joined before returning, so those references stay valid.
    threads.emplace_back([&, c] {
      for (int i = 0; i < perThread; ++i) appendOnce(path, std::string(width, c) + "\n");
    });
  }
  for (auto& t : threads) t.join();
}

std::string slurp(const std::string& path) {
  std::string out;
  return readFile(path, out) ? out : std::string("<missing>");
}

std::string sourceDir() { return getEnv("VX_SOURCE_DIR"); }
std::string binaryDir() { return getEnv("VX_BINARY_DIR"); }

}  // namespace vx::test
