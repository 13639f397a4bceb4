#include "platform/process/process.h"

namespace vx {

std::string runFailureText(const ChildResult& r) {
  if (!r.started) return r.startError.empty() ? std::string("could not start") : r.startError;
  if (r.signal != 0) return "signal: " + std::to_string(r.signal);
  if (r.exitCode != 0) return "exit status " + std::to_string(r.exitCode);
  return "";
}

std::string windowsCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (i) line += ' ';
    if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) {
      line += a;
      continue;
    }
    // Backslashes are literal unless they precede a quote; before a quote (including the
    // closing one) each must be doubled so CommandLineToArgvW gives them back unchanged.
    line += '"';
    std::size_t slashes = 0;
    for (char c : a) {
      if (c == '\\') {
        ++slashes;
        continue;
      }
      if (c == '"') {
        line.append(slashes * 2 + 1, '\\');
      } else {
        line.append(slashes, '\\');
      }
      slashes = 0;
      line += c;
    }
    line.append(slashes * 2, '\\');
    line += '"';
  }
  return line;
}

}  // namespace vx
