/*
 * Checks that usableServers trims entries, drops non-strings, IPv6 and malformed text, keeps order
 * and duplicates, and yields nothing for a non-array.
 */
#include "client/local/dns_endpoints.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(UsableServers, TrimsKeepsOrderAndDuplicates) {
  nlohmann::json in = {" 1.1.1.1\t", "2001:db8::1", 5, "8.8.8.8", "1.1.1.1", "bad"};
  EXPECT_EQ(usableServers(in), (std::vector<std::string>{"1.1.1.1", "8.8.8.8", "1.1.1.1"}));
  EXPECT_TRUE(usableServers("1.1.1.1").empty());
}

}  // namespace
}  // namespace vx
