#include "tests/support/net_lab.h"

namespace vx::test {

struct NetLab::Home {};

NetLab::NetLab() { why_ = "no private network in which to add adapters on this target"; }

NetLab::~NetLab() = default;

std::int64_t NetLab::addAdapter(const std::string&, int) { return 0; }

std::int64_t NetLab::addLink(const std::string&) { return 0; }

bool NetLab::removeAdapter(const std::string&) { return false; }

}  // namespace vx::test
