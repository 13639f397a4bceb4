/*
 * Test entry point that loads NAME=value lines from a .env file beside the executable into the
 * environment before Google Test initializes and runs the tests.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/fs/fs.h"

namespace {

// Applies the NAME=value lines that the build wrote beside this executable.
void applyEnvFile() {
  std::string exe = vx::exePath();
  size_t dot = exe.find_last_of('.');
  size_t slash = exe.find_last_of("/\\");
  // Cuts an extension only when the last dot follows the last separator, so a.exe becomes a but
  // /b.d/run stays unchanged.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) exe.resize(dot);
  std::string text;
  if (!vx::readFile(exe + ".env", text)) return;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    size_t eq = line.find('=');
    // Lines with no = or a leading = are skipped; the value is everything after the first =.
    if (eq != std::string::npos && eq > 0) vx::setEnv(line.substr(0, eq), line.substr(eq + 1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  applyEnvFile();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
