#include "client/dns/ip_text.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(IpText, Literals) {
  struct Case {
    const char* text;
    bool v4, v6;
  } cases[] = {
      {"1.1.1.1", true, false},
      {"255.255.255.255", true, false},
      {"0.0.0.0", true, false},
      {"256.1.1.1", false, false},
      {"01.1.1.1", false, false},
      {"1.1.1", false, false},
      {"1.1.1.1.1", false, false},
      {" 1.1.1.1", false, false},
      {"1.1.1.1 ", false, false},
      {"1..1.1", false, false},
      {"::", false, true},
      {"::1", false, true},
      {"fe80::1", false, true},
      {"2001:db8::53", false, true},
      {"1:2:3:4:5:6:7:8", false, true},
      {"1:2:3:4:5:6:7:8:9", false, false},
      {"1::2::3", false, false},
      {"::ffff:1.2.3.4", false, true},
      {"12345::1", false, false},
      {"1:2:3:4:5:6:7::", false, true},
      {"fe80::1%eth0", false, false},
      {":1::2", false, false},
      {"1:", false, false},
      {"", false, false},
      {"dns.example", false, false},
      {"g::1", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isIPv4Literal(c.text), c.v4);
    EXPECT_EQ(isIPv6Literal(c.text), c.v6);
    EXPECT_EQ(isIPLiteral(c.text), c.v4 || c.v6);
  }
}

}  // namespace
}  // namespace vx
