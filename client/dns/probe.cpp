// The only translation unit of the client's DNS module that uses Boost.Asio.
#include "client/dns/probe.h"

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "client/core/common.h"
#include "client/dns/ip_text.h"
#include "platform/detached_thread.h"
#include "platform/url.h"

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
