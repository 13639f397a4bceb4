#include "tools/ps-sim/sim.h"

namespace vx::sim {

void binaryStdio() {}

}  // namespace vx::sim
