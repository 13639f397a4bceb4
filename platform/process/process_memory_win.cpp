#include "platform/process/process_memory.h"

namespace vx {

// The C runtime allocates from the one process heap, which has no per-thread arenas to limit.
void configureProcessMemory() {}

}  // namespace vx
