#pragma once

#include <array>
#include <atomic>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "client/dns/testing/responder_site.h"

// Test fixture: a DNS responder on a loopback address, port 53, whose answers a test scripts.
namespace vx::test {

class DnsResponder {
 public:
  struct Reply {
    bool send = false;
    std::chrono::milliseconds delay{0};
    std::string bytes;
  };
  // Called on the responder's thread for every datagram received.
  using Behaviour = std::function<Reply(const std::string& query)>;

  DnsResponder(const std::string& ip, Behaviour behaviour)
      : behaviour_(std::move(behaviour)), sock_(io_) {
    namespace asio = boost::asio;
    sock_.open(asio::ip::udp::v4(), error_);
    // Another test process may hold the port for a moment; wait for it rather than fail.
    for (int tries = 0; !error_ && tries < 300; ++tries) {
      sock_.bind({asio::ip::make_address_v4(ip), 53}, error_);
      if (error_ != asio::error::address_in_use) break;
      error_ = {};
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (tries == 299) error_ = asio::error::address_in_use;
    }
    if (error_) return;
    receive();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~DnsResponder() {
    io_.stop();
    if (thread_.joinable()) thread_.join();
  }
  DnsResponder(const DnsResponder&) = delete;
  DnsResponder& operator=(const DnsResponder&) = delete;

  bool ok() const { return !error_; }
  // The bind was refused for want of rights (port 53 is privileged).
  bool denied() const { return error_ == boost::asio::error::access_denied; }
  std::string error() const { return error_.message(); }
  int received() const { return received_.load(); }

  // A reply to query: the query itself with the response flags set (QR, RD, RA), rcode as given.
  static std::string answer(const std::string& query, int rcode = 0) {
    std::string a = query;
    if (a.size() >= 4) {
      a[2] = static_cast<char>(0x81);
      a[3] = static_cast<char>(0x80 | (rcode & 0x0f));
    }
    return a;
  }
  static int attempt(const std::string& query) {
    return query.size() > 1 ? static_cast<unsigned char>(query[1]) : 0;
  }

 private:
  void receive() {
    sock_.async_receive_from(boost::asio::buffer(buf_), from_,
                             [this](const boost::system::error_code& ec, std::size_t n) {
                               if (ec == boost::asio::error::operation_aborted) return;
                               if (!ec) handle(std::string(buf_.data(), n));
                               receive();
                             });
  }
  void handle(const std::string& query) {
    ++received_;
    Reply r = behaviour_(query);
    if (!r.send) return;
    boost::system::error_code ignored;
    if (r.delay.count() == 0) {
      sock_.send_to(boost::asio::buffer(r.bytes), from_, 0, ignored);
      return;
    }
    auto timer = std::make_shared<boost::asio::steady_timer>(io_, r.delay);
    auto bytes = std::make_shared<std::string>(std::move(r.bytes));
    timer->async_wait([this, timer, bytes, to = from_](const boost::system::error_code& ec) {
      boost::system::error_code ignored2;
      if (!ec) sock_.send_to(boost::asio::buffer(*bytes), to, 0, ignored2);
    });
  }

  ResponderLock lock_;  // first in, last out: held while the port is bound
  Behaviour behaviour_;
  boost::asio::io_context io_;
  boost::asio::ip::udp::socket sock_;
  boost::asio::ip::udp::endpoint from_;
  std::array<char, 2048> buf_{};
  boost::system::error_code error_;
  std::atomic<int> received_{0};
  std::thread thread_;
};

}  // namespace vx::test
