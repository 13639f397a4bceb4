/*
 * Returns /etc/machine-id unchanged, or "" when it cannot be read.
 */
#include "platform/fs/fs.h"
#include "platform/machine_id.h"

namespace vx {

std::string machineGUID() {
  std::string id;
  if (!readFile("/etc/machine-id", id)) return "";
  return id;
}

}  // namespace vx
