/*
 * Checks the literal recognisers against one table of texts, each with its expected IPv4 and IPv6
 * verdict, and checks canonicalIPv4 against texts paired with their dotted-decimal result or with
 * none.
 */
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
      {"::1.2.3.4", false, true},
      {"1.2.3.4::", false, false},
      {"1:2:3:4:5:6:1.2.3.4", false, true},
      {"1:2:3:4:5:6:7:1.2.3.4", false, false},
      {"1:2:3:4:5:1.2.3.4", false, false},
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
    // SCOPED_TRACE attaches the text to each of the three checks below, so a failure names its
    // input.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isIPv4Literal(c.text), c.v4);
    EXPECT_EQ(isIPv6Literal(c.text), c.v6);
    EXPECT_EQ(isIPLiteral(c.text), c.v4 || c.v6);
  }
}

TEST(CanonicalIPv4, DottedQuadsAndMappedFormsOnly) {
  struct Case {
    const char* text;
    // A null want means canonicalIPv4 must return nullopt.
    const char* want;
  } cases[] = {
      {"1.1.1.1", "1.1.1.1"},
      {"255.255.255.255", "255.255.255.255"},
      {"0.0.0.0", "0.0.0.0"},
      {"::ffff:1.2.3.4", "1.2.3.4"},
      {"::FFFF:0102:0304", "1.2.3.4"},
      {"0:0:0:0:0:ffff:a01:203", "10.1.2.3"},
      {"01.1.1.1", nullptr},
      {"256.1.1.1", nullptr},
      {"1.1.1", nullptr},
      {"1.1.1.1.", nullptr},
      {" 1.1.1.1", nullptr},
      {"2001:db8::1", nullptr},
      {"::1", nullptr},
      {"::ffff:1.2.3.4%eth0", nullptr},
      {"::ffff::1.2.3.4", nullptr},
      {"1:2:3:4:5:6:7:8:9", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> got = canonicalIPv4(c.text);
    EXPECT_EQ(got.value_or("<none>"), c.want ? c.want : "<none>") << c.text;
  }
}

}  // namespace
}  // namespace vx
