// The adapter query script's output as PowerShell prints it, read by the client before it
// changes any resolver. What must hold for any output:
//   - it is read as a list of adapters or refused, never half-read;
//   - a list read here, stored in the adapter snapshot and read back, names the same adapters
//     with the same settings, so that a disconnect puts back what was there.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/dns/adapters.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view out(reinterpret_cast<const char*>(data), size);
  std::string why;
  std::optional<std::vector<vx::Iface>> list = vx::parseAdapterOutput(out, &why);
  if (!list) {
    VX_FUZZ_CHECK(!why.empty());
    return 0;
  }
  std::string snapshot = vx::encodeIfaces(*list);
  std::optional<std::vector<vx::Iface>> back = vx::decodeIfaces(snapshot);
  VX_FUZZ_CHECK(back && *back == *list);
  VX_FUZZ_CHECK(vx::encodeIfaces(*back) == snapshot);
  (void)vx::logText(*list);
  return 0;
}
