// Stand-in for powershell.exe in the setup program's end-to-end test: appends the arguments
// it was given (the C runtime splits the command line as CommandLineToArgvW does), to the file
// named by VX_PS_RECORD (UTF-8, each argument followed by a line holding "--", each run by a line
// holding "==").
#include <string>

#include "platform/env.h"
#include "platform/fs/fs.h"
#include "platform/utf16_win.h"

int wmain(int argc, wchar_t** argv) {
  std::string record;
  for (int i = 1; i < argc; ++i) record += vx::narrow(argv[i]) + "\n--\n";
  record += "==\n";
  const std::string path = vx::getEnv("VX_PS_RECORD");
  return !path.empty() && vx::appendOnce(path, record) ? 0 : 1;
}
