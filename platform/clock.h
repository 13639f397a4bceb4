#pragma once

#include <string>

namespace vx {

// The current local date and time as "YYYY-MM-DD hh:mm:ss" (24-hour clock, zero-padded, no
// time zone).
std::string localTimestamp();

}  // namespace vx
