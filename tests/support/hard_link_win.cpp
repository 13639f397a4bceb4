/*
 * Makes a hard link through CreateHardLinkW, which takes the new name first and the existing file
 * second, both widened to UTF-16.
 */
#include <windows.h>

#include "platform/utf16_win.h"
#include "tests/support/test_support.h"

namespace vx::test {

bool makeHardLink(const std::string& existing, const std::string& link) {
  return CreateHardLinkW(widen(link).c_str(), widen(existing).c_str(), nullptr) != 0;
}

}  // namespace vx::test
