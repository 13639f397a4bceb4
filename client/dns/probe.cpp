// The only translation unit of the client's DNS module that uses Boost.Asio.
#include "client/dns/probe.h"

#include <algorithm>
#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "client/base/common.h"
#include "client/dns/ip_text.h"
#include "platform/detached_thread.h"
#include "platform/http/url.h"

namespace vx {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;

// Stable, widely resolvable name with an A record.
const char* const kProbeLabels[] = {"example", "com"};
constexpr auto kAttemptDeadline = std::chrono::milliseconds(1500);

// One probe attempt on a fresh socket. Returns the elapsed time when answered; nullopt when not
// answered; sets *openFailed when the socket could not be opened.
std::optional<Clock::duration> attemptOn(const asio::ip::address_v4& addr, unsigned char k,
                                         bool* openFailed) {
  asio::io_context io;
  udp::socket sock(io);
  boost::system::error_code ec;
  sock.open(udp::v4(), ec);
  if (!ec) sock.connect(udp::endpoint(addr, 53), ec);
  if (ec) {
    *openFailed = true;
    return std::nullopt;
  }
  std::string query = probeQuery(k);
  std::array<unsigned char, 512> buf{};
  std::optional<Clock::duration> answered;
  Clock::time_point start = Clock::now();
  // A failed send is ignored: the receive then simply runs into the deadline.
  sock.async_send(asio::buffer(query), [](const boost::system::error_code&, std::size_t) {});
  sock.async_receive(asio::buffer(buf), [&](const boost::system::error_code& e, std::size_t n) {
    if (!e && n > 12 && buf[0] == kProbeTag) answered = Clock::now() - start;
  });
  io.run_for(kAttemptDeadline);
  return answered;
}

// attemptOn, with a shortage of descriptors or memory (which Asio reports by throwing) taken as
// a socket that could not be opened.
std::optional<Clock::duration> attempt(const asio::ip::address_v4& addr, unsigned char k,
                                       bool* openFailed) {
  try {
    return attemptOn(addr, k, openFailed);
  } catch (const std::exception&) {
    *openFailed = true;
    return std::nullopt;
  }
}

// One probe of a series: its socket, the timer that sends it and its deadline. Lives in the
// series' io_context, on the calling thread only.
struct SeriesProbe {
  explicit SeriesProbe(asio::io_context& io) : sock(io), start(io), deadline(io) {}
  udp::socket sock;
  asio::steady_timer start;
  asio::steady_timer deadline;
  std::array<unsigned char, 512> buf{};
  std::string query;
  Clock::time_point sentAt;
  bool expired = false;
  std::optional<Clock::duration> rtt;
};

void receiveInto(SeriesProbe& p, unsigned char k) {
  p.sock.async_receive(
      asio::buffer(p.buf), [&p, k](const boost::system::error_code& e, std::size_t n) {
        if (e || p.expired) return;  // closed at the deadline, or a failed socket: lost
        if (n > 12 && p.buf[0] == kProbeTag && p.buf[1] == k) {
          p.rtt = Clock::now() - p.sentAt;
          p.deadline.cancel();
          boost::system::error_code ignored;
          p.sock.close(ignored);  // a second copy is never read
          return;
        }
        receiveInto(p, k);  // a stray datagram: this probe's own answer may still come
      });
}

void sendProbe(SeriesProbe& p, const asio::ip::address_v4& addr, unsigned char k) {
  boost::system::error_code ec;
  p.sock.open(udp::v4(), ec);
  if (!ec) p.sock.connect(udp::endpoint(addr, 53), ec);
  if (ec) return;  // no socket: this probe is lost
  p.query = probeQuery(k);
  p.sentAt = Clock::now();
  // A failed send is ignored: the receive then simply runs into the deadline.
  p.sock.async_send(asio::buffer(p.query), [](const boost::system::error_code&, std::size_t) {});
  receiveInto(p, k);
  p.deadline.expires_after(kAttemptDeadline);
  p.deadline.async_wait([&p](const boost::system::error_code& e) {
    if (e) return;  // cancelled: answered in time
    p.expired = true;
    boost::system::error_code ignored;
    p.sock.close(ignored);
  });
}

// The one-slot queue between a lookup thread and the waiting caller. Shared, so that a lookup
// finishing after the caller gave up writes into memory that still exists.
struct LookupSlot {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<bool> result;
};

}  // namespace

std::string probeQuery(unsigned char k) {
  std::string q = {
      static_cast<char>(kProbeTag), static_cast<char>(k), 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
  for (const char* label : kProbeLabels) {
    q += static_cast<char>(std::char_traits<char>::length(label));
    q += label;
  }
  q += '\0';
  q += std::string{0, 1, 0, 1};
  return q;
}

int probeMillis(Clock::duration elapsed) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return ms <= 0 ? 1 : static_cast<int>(ms);
}

int dnsPing(const std::string& server) {
  if (!isIPv4Literal(server)) return -1;
  boost::system::error_code ec;
  asio::ip::address_v4 addr = asio::ip::make_address_v4(server, ec);
  if (ec) return -1;
  int best = -1;
  for (unsigned char k = 1; k <= 3; ++k) {
    bool openFailed = false;
    std::optional<Clock::duration> rtt = attempt(addr, k, &openFailed);
    if (openFailed) return -1;
    if (!rtt) continue;
    int ms = probeMillis(*rtt);
    if (best == -1 || ms < best) best = ms;
  }
  return best;
}

PingStats pingStats(const std::vector<std::optional<int>>& rtts) {
  PingStats stats;
  if (rtts.empty()) return stats;
  std::vector<int> got;
  for (const std::optional<int>& r : rtts)
    if (r) got.push_back(*r);
  stats.loss = static_cast<int>((rtts.size() - got.size()) * 100 / rtts.size());
  if (got.empty()) return stats;
  if (got.size() >= 2) {
    long long sum = 0;
    for (std::size_t i = 1; i < got.size(); ++i) sum += std::abs(got[i] - got[i - 1]);
    stats.jitter = static_cast<int>(sum / static_cast<long long>(got.size() - 1));
  }
  std::sort(got.begin(), got.end());
  stats.ms = got.front();
  std::size_t mid = got.size() / 2;
  stats.median = got.size() % 2 ? got[mid] : (got[mid - 1] + got[mid]) / 2;
  return stats;
}

PingStats dnsPingSeries(const std::string& server, int n, std::chrono::milliseconds spacing) {
  std::vector<std::optional<int>> rtts(static_cast<std::size_t>(std::max(n, 0)));
  boost::system::error_code ec;
  asio::ip::address_v4 addr;
  if (isIPv4Literal(server)) addr = asio::ip::make_address_v4(server, ec);
  if (!isIPv4Literal(server) || ec || n < 1) return pingStats(rtts);
  try {
    asio::io_context io;
    std::vector<std::unique_ptr<SeriesProbe>> probes;
    for (int k = 1; k <= n; ++k) {
      auto& p = *probes.emplace_back(std::make_unique<SeriesProbe>(io));
      p.start.expires_after(spacing * (k - 1));
      p.start.async_wait([&p, &addr, k](const boost::system::error_code& e) {
        if (!e) sendProbe(p, addr, static_cast<unsigned char>(k));
      });
    }
    io.run();
    for (std::size_t i = 0; i < probes.size(); ++i)
      if (probes[i]->rtt) rtts[i] = probeMillis(*probes[i]->rtt);
  } catch (const std::exception&) {
    // No descriptor or memory for the series' own machinery: what was measured is dropped.
    std::fill(rtts.begin(), rtts.end(), std::nullopt);
  }
  return pingStats(rtts);
}

std::string serviceHost(const std::string& base) {
  UrlParts u;
  if (splitUrl(base, u) || splitUrl(kDefaultApiBase, u)) return u.host;
  return "";
}

bool resolveHost(const std::string& host) {
  try {
    asio::io_context io;
    asio::ip::tcp::resolver resolver(io);
    boost::system::error_code ec;
    auto results = resolver.resolve(host, "", ec);
    return !ec && !results.empty();
  } catch (const std::exception&) {
    return false;  // no descriptor or memory for a lookup: a failed one
  }
}

bool netWorksHost(const std::string& host, const Reachability& how) {
  std::function<bool(const std::string&)> lookup = how.lookup ? how.lookup : resolveHost;
  for (int i = 0; i < how.attempts; ++i) {
    auto slot = std::make_shared<LookupSlot>();
    try {
      startDetached([slot, lookup, host] {
        bool ok = lookup(host);
        std::lock_guard<std::mutex> lock(slot->mu);
        slot->result = ok;
        slot->cv.notify_all();
      });
    } catch (const std::system_error&) {
      slot->result = false;  // no thread to be had: this attempt failed
    }
    {
      std::unique_lock<std::mutex> lock(slot->mu);
      slot->cv.wait_for(lock, how.wait, [&] { return slot->result.has_value(); });
      if (slot->result.value_or(false)) return true;
    }
    std::this_thread::sleep_for(how.pause);
  }
  return false;
}

bool netWorks() { return netWorksHost(serviceHost(apiBase())); }

}  // namespace vx
