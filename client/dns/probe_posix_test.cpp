// The probe when the process has no descriptor left: every probe is unanswered, nothing ends,
// and probes answer again once descriptors are free.

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "client/dns/probe.h"
#include "tests/support/descriptors_posix.h"
#include "tests/support/dns_responder.h"

namespace vx {
namespace {

TEST(ProbePosix, OutOfDescriptorsAProbeIsUnansweredAndNothingEnds) {
  const std::string ip = test::responderAddress(8);
  test::DnsResponder up(ip);
  ASSERT_TRUE(up.ok());
  ASSERT_GE(dnsPing(ip), 1);

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit tight = old;
  tight.rlim_cur = static_cast<rlim_t>(test::openDescriptors());
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  int starved = dnsPing(ip);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);

  EXPECT_EQ(starved, -1);
  EXPECT_GE(dnsPing(ip), 1);
}

}  // namespace
}  // namespace vx
