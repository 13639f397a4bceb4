#include "setup/client_image.h"

// Placed by the build (an assembler .incbin of the client executable).
extern "C" const unsigned char vx_client_image_start[];
extern "C" const unsigned char vx_client_image_end[];

namespace vx {

std::string_view clientImage() {
  return std::string_view(reinterpret_cast<const char*>(vx_client_image_start),
                          static_cast<std::size_t>(vx_client_image_end - vx_client_image_start));
}

}  // namespace vx
