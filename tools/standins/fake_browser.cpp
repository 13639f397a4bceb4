// Stands in for an app-mode browser and for the default browser in the client's integration
// tests: it appends its arguments, tab-separated, as one line to $VX_FAKE_BROWSER_LOG and
// exits, so a test learns the launch address the way a real browser would.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* log = std::getenv("VX_FAKE_BROWSER_LOG");
  if (!log || !*log) return 2;
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += '\t';
    line += argv[i];
  }
  line += '\n';
  std::FILE* f = std::fopen(log, "ab");
  if (!f) return 1;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
  return 0;
}
