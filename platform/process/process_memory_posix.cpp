#include <malloc.h>

#include "platform/process/process_memory.h"

namespace vx {

// glibc gives threads that meet contention an arena of their own, up to eight per core, and
// keeps each one's pages after the burst that created it. Two arenas are enough for the
// client's few busy threads (small blocks come from each thread's cache anyway) and keep what
// a burst of requests leaves behind small.
void configureProcessMemory() { mallopt(M_ARENA_MAX, 2); }

}  // namespace vx
