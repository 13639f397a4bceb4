/*
 * On POSIX each responder number gets its own loopback address, so the lock does nothing.
 */
#include "tests/support/dns_responder.h"

namespace vx::test {

std::string responderAddress(int n) { return "127.0.53." + std::to_string(n); }

ResponderLock::ResponderLock() = default;
ResponderLock::~ResponderLock() = default;

}  // namespace vx::test
