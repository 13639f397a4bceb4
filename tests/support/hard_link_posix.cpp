/*
 * Makes a second name for a file with POSIX link(); true on success.
 */
#include <unistd.h>

#include "tests/support/test_support.h"

namespace vx::test {

bool makeHardLink(const std::string& existing, const std::string& link) {
  return ::link(existing.c_str(), link.c_str()) == 0;
}

}  // namespace vx::test
