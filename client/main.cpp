#include "client/core/common.h"
#include "client/core/log.h"
#include "client/core/state.h"

// Start-up so far: the persisted state is read and the start is logged. The web server,
// window and DNS control join this entry point as they land.
int main() {
  vx::loadState();
  vx::logf("start v%s", vx::kVersion);
  return 0;
}
