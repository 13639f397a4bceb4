#include <unistd.h>

#include "platform/elevation.h"

namespace vx {

bool isAdmin() { return ::geteuid() == 0; }

bool runElevated(const std::string&) { return false; }

}  // namespace vx
