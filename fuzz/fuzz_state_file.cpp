// state.json as the client finds it at start: the loader reads it from the data folder, which
// any program of the user may have written. What must hold for any file:
//   - loading never fails in any other way than keeping defaults;
//   - no session token comes out of a file this run did not seal;
//   - what was loaded saves and loads back unchanged.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/base/data_dir.h"
#include "client/context/context.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/state_compare.h"

namespace {

std::string stateFile;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A scratch data folder and key folder of this process, removed at exit.
  static std::string scratch = [] {
    // In memory where there is such a folder: a file rewritten thousands of times a second
    // would otherwise be flushed to disk on each truncation.
    const char* tmp = std::getenv("TMPDIR");
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : tmp && *tmp ? tmp : "/tmp";
    std::string dir = base + "/vx-fuzz-state-XXXXXX";
    VX_FUZZ_CHECK(::mkdtemp(dir.data()) != nullptr);
    return dir;
  }();
  setenv("AppData", scratch.c_str(), 1);
  setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
  stateFile = vx::dataFile("state.json");
  VX_FUZZ_CHECK(!stateFile.empty());
  std::atexit([] {
    std::string cmd = "rm -rf '" + scratch + "'";
    (void)std::system(cmd.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Written without the product's fsync: durability is not what is tested, speed matters.
  std::FILE* f = std::fopen(stateFile.c_str(), "wb");
  VX_FUZZ_CHECK(f && std::fwrite(data, 1, size, f) == size && std::fclose(f) == 0);
  vx::ClientContext ctx;
  vx::loadState(ctx);
  const vx::State& st = ctx.state;
  VX_FUZZ_CHECK(st.Token.empty());
  vx::fuzzing::checkRoundTrip(st);
  return 0;
}
