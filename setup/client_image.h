#pragma once

#include <string_view>

namespace vx {

// The client executable carried inside the setup program, byte for byte as the build made it.
std::string_view clientImage();

}  // namespace vx
