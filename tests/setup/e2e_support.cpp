/*
 * Helpers shared by the setup program's end-to-end tests. besideTest finds build outputs next to
 * the running test executable. regValue reads one string value of the uninstall entry through the
 * system's reg tool. waitGone polls until a file or folder is gone.
 */
#include "tests/setup/e2e_support.h"

#include <windows.h>

#include <thread>

#include "platform/env.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "platform/utf16_win.h"
#include "setup/flows.h"
#include "setup/system_ops.h"

namespace vx::e2e {

std::string besideTest(const std::string& rel) {
  std::string dir = exePath();
  // Cuts exePath() at its last backslash so that only the executable's folder remains.
  dir.resize(dir.find_last_of('\\'));
  return joinPath(dir, rel);
}

std::string regValue(const std::string& name) {
  ChildResult r =
      runHidden(systemToolPath("reg"), {"query", kUninstallKey, "/v", name}, ChildOutput::Capture);
  // reg query lays out each value as name, type and data, each after four spaces, and this marker
  // matches that layout. A value of any type other than REG_SZ therefore reads as "<missing>".
  const std::string marker = "    " + name + "    REG_SZ    ";
  const std::size_t at = r.out.find(marker);
  if (r.exitCode != 0 || at == std::string::npos) return "<missing>";
  const std::size_t from = at + marker.size();
  return r.out.substr(from, r.out.find_first_of("\r\n", from) - from);
}

bool waitGone(const std::string& path, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The path counts as present while either check sees it, so folders are waited on as well as
  // files.
  while (fileExists(path) || GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

}  // namespace vx::e2e
