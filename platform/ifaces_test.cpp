// Contract of interface enumeration and the route probe, on loopback only.
#include "platform/ifaces.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(Ifaces, LoopbackInterfaceIsListed) {
  std::optional<std::vector<NetInterface>> all = listNetInterfaces();
  ASSERT_TRUE(all.has_value());
  const NetInterface* loopback = nullptr;
  for (const NetInterface& n : *all) {
    for (const std::string& a : n.addresses) {
      if (a == "127.0.0.1") loopback = &n;
    }
  }
  ASSERT_NE(loopback, nullptr);
  EXPECT_GT(loopback->index, 0);
  EXPECT_FALSE(loopback->name.empty());
}

TEST(Ifaces, RouteProbeGivesTheLocalAddress) {
  EXPECT_EQ(udpLocalAddress("127.0.0.1", 53), "127.0.0.1");
  for (const char* bad : {"", "localhost", "::1", "1.2.3", " 127.0.0.1"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(udpLocalAddress(bad, 53), "");
  }
}

}  // namespace
}  // namespace vx
