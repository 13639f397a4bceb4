// Series of probes against responders of known behaviour, all at once as a ping measures them:
// the reported figures fall within stated tolerances of the truth. POSIX only: each responder
// needs an address of its own (under Wine they would take turns on 127.0.0.1).
#include <thread>

#include <gtest/gtest.h>

#include "client/dns/probe.h"
#include "tests/support/dns_responder.h"

namespace vx {
namespace {

using test::DnsResponder;
using Reply = DnsResponder::Reply;
using std::chrono::milliseconds;

// What a measured round trip may add to the responder's delay on a loaded machine.
constexpr int kSlack = 30;

Reply after(const std::string& q, int ms, int copies = 1) {
  return {true, milliseconds(ms), DnsResponder::answer(q), copies};
}

struct Range {
  int lo, hi;
  bool holds(int v) const { return v >= lo && v <= hi; }
};

TEST(DnsPingSeries, FiguresMatchWhatEachServerDoes) {
  const Range none{-1, -1};
  struct Case {
    const char* name;
    DnsResponder::Behaviour behaviour;
    Range median, jitter;
    int loss;
  } cases[] = {
      {"steady 20 ms",
       [](const std::string& q) { return after(q, 20); },
       {20, 20 + kSlack},
       {0, 15},
       0},
      // 10 and 70 ms in turn: 40 +- 30.
      {"40 +- 30 ms",
       [](const std::string& q) { return after(q, DnsResponder::attempt(q) % 2 ? 10 : 70); },
       {40, 40 + kSlack},
       {45, 60 + kSlack},
       0},
      {"30 ms, every 4th dropped",
       [](const std::string& q) { return DnsResponder::attempt(q) % 4 ? after(q, 30) : Reply{}; },
       {30, 30 + kSlack},
       {0, 15},
       20},
      {"silent", [](const std::string&) { return Reply{}; }, none, none, 100},
      {"wrong tag",
       [](const std::string& q) {
         Reply r = after(q, 5);
         r.bytes[0] = static_cast<char>(kProbeTag ^ 0xff);
         return r;
       },
       none, none, 100},
      {"another probe's number",
       [](const std::string& q) {
         Reply r = after(q, 5);
         r.bytes[1] = static_cast<char>(r.bytes[1] + 1);
         return r;
       },
       none, none, 100},
      {"every answer three times",
       [](const std::string& q) { return after(q, 20, 3); },
       {20, 20 + kSlack},
       {0, 15},
       0},
  };
  constexpr int n = 10;
  std::vector<std::unique_ptr<DnsResponder>> responders;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::string ip = test::responderAddress(10 + static_cast<int>(i));
    responders.push_back(std::make_unique<DnsResponder>(ip, cases[i].behaviour));
    if (responders.back()->denied()) GTEST_SKIP() << "port 53 needs root";
    ASSERT_TRUE(responders.back()->ok()) << ip << ": " << responders.back()->error();
  }
  std::vector<PingStats> got(std::size(cases));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    threads.emplace_back(
        [&, i] { got[i] = dnsPingSeries(test::responderAddress(10 + int(i)), n); });
  for (std::thread& t : threads) t.join();

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const PingStats& s = got[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(responders[i]->received(), n);
    EXPECT_EQ(s.loss, c.loss);
    EXPECT_TRUE(c.median.holds(s.median)) << s.median;
    EXPECT_TRUE(c.jitter.holds(s.jitter)) << s.jitter;
    EXPECT_TRUE(s.ms == -1 ? c.median.lo == -1 : s.ms >= 1 && s.ms <= s.median) << s.ms;
  }
}

}  // namespace
}  // namespace vx
