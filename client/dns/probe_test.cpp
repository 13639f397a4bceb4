// dnsPing against a scripted responder on loopback port 53, and the reachability test.
#include "client/dns/probe.h"

#include <atomic>

#include <gtest/gtest.h>

#include "client/base/common.h"
#include "tests/support/dns_responder.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

using test::DnsResponder;
using test::responderAddress;
using Reply = DnsResponder::Reply;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Starts a responder. Port 53 needs root: without it the test is skipped; any other failure to
// bind fails it.
#define START_RESPONDER(var, ip, ...)                                      \
  DnsResponder var(ip, __VA_ARGS__);                                       \
  if (var.denied()) GTEST_SKIP() << "port 53 needs root: " << var.error(); \
  ASSERT_TRUE(var.ok()) << "cannot bind " << ip << ":53: " << var.error()

// A reply that the responder sends ms milliseconds after the query arrives, carrying its ordinary
// answer to q.
Reply answerAfter(const std::string& q, int ms) {
  return {true, milliseconds(ms), DnsResponder::answer(q)};
}

// Whole milliseconds since t on the steady clock, rounded down; used to bound how long a call
// blocked.
long long msSince(Clock::time_point t) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - t).count();
}

// Expected layout: the 12-byte header holds kProbeTag and the attempt number as ID, flags 0x0100
// (recursion desired), one question and zero other records.
TEST(ProbeQuery, WireFormat) {
  std::string q = probeQuery(2);
  const unsigned char head[12] = {kProbeTag, 2, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
  ASSERT_GT(q.size(), 16u);
  EXPECT_EQ(q.substr(0, 12), std::string(reinterpret_cast<const char*>(head), 12));
  // The question: labels of 7 and 3 bytes and a zero end (13 bytes), then type A and class IN as
  // two bytes each, 17 bytes in all.
  EXPECT_EQ(q.substr(12), std::string("\x07"
                                      "example"
                                      "\x03"
                                      "com"
                                      "\0\0\x01\0\x01",
                                      17));
  // 12 + 17 = 29 bytes.
  EXPECT_EQ(q.size(), 16u + 13u);
}

// Rounding is truncation (2700 µs gives 2), but anything under 2 ms, zero included, reports 1, so
// a measured answer never reads as 0.
TEST(ProbeMillis, RoundsDownAndNeverReportsZero) {
  EXPECT_EQ(probeMillis(std::chrono::nanoseconds(0)), 1);
  EXPECT_EQ(probeMillis(std::chrono::microseconds(400)), 1);
  EXPECT_EQ(probeMillis(std::chrono::microseconds(1999)), 1);
  EXPECT_EQ(probeMillis(std::chrono::microseconds(2700)), 2);
  EXPECT_EQ(probeMillis(milliseconds(1400)), 1400);
}

TEST(PingStats, MedianJitterAndLossOfASeries) {
  using R = std::vector<std::optional<int>>;
  // Traced for {40,10,70,10,70,10}: best 10; sorted 10,10,10,40,70,70 gives middle pair 10 and 40,
  // median 25; consecutive gaps 30,60,60,60,60 sum to 270, over 5 gives 54.
  struct Case {
    R rtts;
    PingStats want;  // ms, median, jitter, loss
  } cases[] = {
      {{}, {-1, -1, -1, 100}},
      {{std::nullopt, std::nullopt, std::nullopt}, {-1, -1, -1, 100}},
      {{10}, {10, 10, -1, 0}},
      {{10, 20}, {10, 15, 10, 0}},
      {{5, 6}, {5, 5, 1, 0}},  // the mean of the middle two, rounded down
      // Jitter follows probe order (|30 - 10| and |21 - 30|), the median the sorted values.
      {{10, std::nullopt, 30, 21}, {10, 21, 14, 25}},
      {{std::nullopt, 7, std::nullopt}, {7, 7, -1, 66}},  // two of three lost: 66 %, rounded down
      {{40, 10, 70, 10, 70, 10}, {10, 25, 54, 0}},
  };
  // Each figure is checked on its own so a failure names the field that differs.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.rtts));
    PingStats got = pingStats(c.rtts);
    EXPECT_EQ(got.ms, c.want.ms);
    EXPECT_EQ(got.median, c.want.median);
    EXPECT_EQ(got.jitter, c.want.jitter);
    EXPECT_EQ(got.loss, c.want.loss);
  }
}

// One steady server on both targets; the table of behaviours is in probe_series_posix_test.cpp.
TEST(DnsPingSeries, SteadyServerAnswersEveryProbeWithItsOwnNumber) {
  const std::string ip = responderAddress(4);
  // Bit k is set when probe k's query arrives; probes are numbered from 1, so bit 0 stays clear
  // and five probes give 0b111110.
  std::atomic<int> seen{0};
  START_RESPONDER(r, ip, [&](const std::string& q) {
    seen |= 1 << DnsResponder::attempt(q);
    return answerAfter(q, 20);
  });
  // Five probes at the default 100 ms spacing.
  PingStats st = dnsPingSeries(ip, 5);
  EXPECT_EQ(st.loss, 0);
  // The responder waits 20 ms before answering, so no round trip can be shorter.
  EXPECT_GE(st.ms, 20);
  EXPECT_GE(st.median, 20);
  EXPECT_LT(st.median, 200);
  EXPECT_GE(st.jitter, 0);
  EXPECT_EQ(r.received(), 5);
  EXPECT_EQ(seen.load(), 0b111110);  // probes 1 to 5, each once
}

TEST(DnsPingSeries, TextThatIsNoIPv4AddressSendsNothingAndIsAllLost) {
  EXPECT_EQ(dnsPingSeries("not an address", 10), (PingStats{-1, -1, -1, 100}));
  // A leading space already makes the text no address.
  EXPECT_EQ(dnsPingSeries(" 127.0.0.1", 3), (PingStats{-1, -1, -1, 100}));
}

TEST(DnsPing, BestOfThree) {
  // Indexed by attempt & 3, which stays inside the array: attempts 1, 2 and 3 wait 300, 60 and 200
  // ms, so the best of three lies between 60 and 200.
  const int delays[] = {0, 300, 60, 200};
  const std::string ip = responderAddress(1);
  START_RESPONDER(r, ip, [&](const std::string& q) {
    return answerAfter(q, delays[DnsResponder::attempt(q) & 3]);
  });
  int ms = dnsPing(ip);
  EXPECT_GE(ms, 60);
  EXPECT_LT(ms, 200);
  EXPECT_EQ(r.received(), 3);
}

// The first two attempts go unanswered and each waits out its 1.5 s deadline; the reported figure
// covers attempt 3 alone.
TEST(DnsPing, OnlyTheThirdAttemptAnswered) {
  const std::string ip = responderAddress(2);
  START_RESPONDER(r, ip, [](const std::string& q) {
    return DnsResponder::attempt(q) == 3 ? answerAfter(q, 40) : Reply{};
  });
  Clock::time_point start = Clock::now();
  int ms = dnsPing(ip);
  EXPECT_GE(ms, 40);
  EXPECT_LT(ms, 1500);
  EXPECT_GE(msSince(start), 3000);  // two attempts ran into their deadline first
  EXPECT_EQ(r.received(), 3);
}

TEST(DnsPing, AnswersThatDoNotCount) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> reply;
  } cases[] = {
      {"wrong tag",
       [](const std::string& q) {
         std::string a = DnsResponder::answer(q);
         // XOR with 0xff gives a byte that always differs from kProbeTag.
         a[0] = static_cast<char>(kProbeTag ^ 0xff);
         return a;
       }},
      {"12 bytes", [](const std::string& q) { return DnsResponder::answer(q).substr(0, 12); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same address serves each case; r ends with its loop iteration, freeing it for the next
    // responder.
    const std::string ip = responderAddress(3);
    auto reply = c.reply;
    START_RESPONDER(r, ip, [reply](const std::string& q) {
      return Reply{true, milliseconds(0), reply(q)};
    });
    EXPECT_EQ(dnsPing(ip), -1);
    // Unanswered attempts are still all sent.
    EXPECT_EQ(r.received(), 3);
  }
}

TEST(DnsPing, OnlyTheTagIsChecked) {
  const std::string ip = responderAddress(5);
  START_RESPONDER(r, ip, [](const std::string& q) {
    // A failure code and a second ID byte off by 7 still count: only the first byte and the length
    // decide.
    std::string a = DnsResponder::answer(q, /*rcode=*/2);  // SERVFAIL
    a[1] = static_cast<char>(a[1] + 7);
    return Reply{true, milliseconds(0), a};
  });
  EXPECT_GE(dnsPing(ip), 1);
}

TEST(DnsPing, FastAnswerIsReportedAsOneMillisecond) {
  const std::string ip = responderAddress(6);
  START_RESPONDER(r, ip, [](const std::string& q) { return answerAfter(q, 0); });
  int ones = 0;
  // Five tries, since a loopback round trip can exceed 1 ms on a loaded machine; one result of 1
  // is enough.
  for (int i = 0; i < 5; ++i) {
    int ms = dnsPing(ip);
    EXPECT_GE(ms, 1);
    ones += ms == 1;
  }
  EXPECT_GT(ones, 0);
}

TEST(DnsPing, TextThatIsNoIPv4AddressSendsNothing) {
  const std::string ip = responderAddress(7);
  START_RESPONDER(r, ip, [](const std::string& q) { return answerAfter(q, 0); });
  // Padding, IPv6, a mapped address, a host name, leading zeros, a port and empty text are each
  // refused before anything is sent.
  for (const std::string& text :
       {" " + ip, ip + " ", std::string("::1"), "::ffff:" + ip, std::string("localhost"),
        std::string("127.0.0.001"), ip + ":53", std::string("")}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(dnsPing(text), -1);
  }
  EXPECT_EQ(r.received(), 0);
  EXPECT_GE(dnsPing(ip), 1);  // the same responder does answer a proper address
}

TEST(ServiceHost, FromTheBaseUrl) {
  const std::string builtIn = serviceHost(kDefaultApiBase);
  EXPECT_EQ(builtIn, "api.verdanox.net");
  struct Case {
    const char* base;
    std::string host;
  } cases[] = {
      {"https://api.example.org", "api.example.org"},
      {"http://127.0.0.1:8080/prefix", "127.0.0.1"},
      {"http://[::1]:9/x", "::1"},
      {"https://user@h.example:443?q", "h.example"},
      {"", builtIn},
      {"no scheme here", builtIn},
      {"https:///path", builtIn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    // Scheme, user info, port, path, query and brackets are stripped; an empty host or no scheme
    // falls back to the built-in host.
    EXPECT_EQ(serviceHost(c.base), c.host);
  }
}

TEST(NetWorks, SystemResolver) {
  EXPECT_TRUE(resolveHost("localhost"));
  // Empty text never resolves.
  EXPECT_FALSE(resolveHost(""));
}

TEST(NetWorks, TrueAtOnceWhenTheFirstLookupWorks) {
  // netWorks() is netWorksHost(serviceHost(apiBase())); apiBase is fixed before main runs, so
  // the host is given directly here.
  Clock::time_point start = Clock::now();
  EXPECT_TRUE(netWorksHost(serviceHost("http://localhost:1/base")));
  // Under 700 ms shows the first lookup succeeded and no pause followed.
  EXPECT_LT(msSince(start), 700);  // no pause was taken
}

TEST(NetWorks, FalseAfterThreePausesWhenLookupsFailQuickly) {
  Clock::time_point start = Clock::now();
  EXPECT_FALSE(netWorksHost(""));
  long long took = msSince(start);
  // Three quick failures each followed by a 700 ms pause give at least 2100 ms; under 4000 shows
  // no lookup waited its 5 s.
  EXPECT_GE(took, 2100);
  EXPECT_LT(took, 4000);
}

TEST(NetWorks, LateLookupIsAbandonedSafely) {
  // Shared ownership keeps the counter alive for lookups still running after netWorksHost returns.
  auto finished = std::make_shared<std::atomic<int>>(0);
  Reachability how;
  how.wait = milliseconds(50);
  how.pause = milliseconds(10);
  how.lookup = [finished](const std::string& host) {
    std::this_thread::sleep_for(milliseconds(400));
    ++*finished;
    return !host.empty();
  };
  Clock::time_point start = Clock::now();
  EXPECT_FALSE(netWorksHost("late.example", how));
  // Three attempts of 50 ms wait and 10 ms pause end well before any 400 ms lookup does.
  EXPECT_LT(msSince(start), 400);
  // The abandoned lookups finish after the caller's frame is gone; the sanitizers watch them.
  for (int i = 0; i < 100 && finished->load() < 3; ++i)
    std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(finished->load(), 3);

  // The same settings succeed once the lookup answers at once.
  how.lookup = [](const std::string&) { return true; };
  EXPECT_TRUE(netWorksHost("x", how));
}

}  // namespace
}  // namespace vx
