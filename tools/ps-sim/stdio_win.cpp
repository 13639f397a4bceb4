/*
 * Switches stdout and stderr to binary mode so CR LF is written unchanged.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "tools/ps-sim/sim.h"

namespace vx::sim {

void binaryStdio() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace vx::sim
