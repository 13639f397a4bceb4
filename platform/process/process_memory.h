#pragma once

namespace vx {

// Process-wide heap settings for a long-running client that is mostly idle. Called first thing
// in main, before any thread starts.
void configureProcessMemory();

}  // namespace vx
