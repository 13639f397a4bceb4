#include "tests/support/net_lab.h"

#include <algorithm>

namespace vx::test {

std::int64_t NetLab::addLink(const std::string& name) {
  if (!ok_) return 0;
  // A veth pair: its far end, also up, gives the near one a carrier; nothing leaves the lab.
  if (!shell(*home_, "ip link add " + name + " type veth peer name " + name + "p && ip link set " +
                         name + "p up && ip link set " + name + " up")) {
    shell(*home_, "ip link del " + name);
    return 0;
  }
  adapters_.push_back(name);
  return indexOf(name);
}

std::int64_t NetLab::addAdapter(const std::string& name, int metric) {
  std::int64_t index = addLink(name);
  if (index == 0) return 0;
  // A /24 of its own among 16,000, so that a long run never gives two adapters one subnet.
  int n = subnets_++;
  std::string subnet =
      "10." + std::to_string(64 + n / 250 % 64) + "." + std::to_string(n % 250 + 1) + ".";
  if (!shell(*home_, "ip addr add " + subnet + "2/24 dev " + name +
                         " && ip route add default via " + subnet + "1 dev " + name + " metric " +
                         std::to_string(metric))) {
    removeAdapter(name);
    return 0;
  }
  return index;
}

bool NetLab::removeAdapter(const std::string& name) {
  adapters_.erase(std::remove(adapters_.begin(), adapters_.end(), name), adapters_.end());
  // Deleting one end of the pair deletes both, with the address and the route.
  return ok_ && shell(*home_, "ip link del " + name);
}

void NetLab::removeAll() {
  for (const std::string& name : std::vector<std::string>(adapters_)) removeAdapter(name);
}

}  // namespace vx::test
