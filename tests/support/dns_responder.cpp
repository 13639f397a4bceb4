// The responder's Asio side, kept in this one file.
#include "tests/support/dns_responder.h"

#include <array>
#include <atomic>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <thread>

namespace vx::test {

namespace asio = boost::asio;
using udp = asio::ip::udp;

// Holds everything the io thread touches. It lives behind impl_, so its address stays fixed while
// the thread runs.
struct DnsResponder::Impl {
  explicit Impl(Behaviour b) : behaviour(std::move(b)) {}
  void receive();
  void handle(const std::string& query);

  ResponderLock lock;  // first in, last out: held while the port is bound
  Behaviour behaviour;
  asio::io_context io;
  udp::socket sock{io};
  // from is overwritten by each receive. handle reads it before the next receive is posted.
  udp::endpoint from;
  std::array<char, 2048> buf{};
  boost::system::error_code error;
  std::atomic<int> received{0};
  std::thread thread;
};

void DnsResponder::Impl::receive() {
  sock.async_receive_from(asio::buffer(buf), from,
                          [this](const boost::system::error_code& ec, std::size_t n) {
                            // Each completion posts the next receive, so the loop only ends when
                            // io.stop() aborts it. A datagram that arrives with some other error
                            // is skipped.
                            if (ec == asio::error::operation_aborted) return;
                            if (!ec) handle(std::string(buf.data(), n));
                            receive();
                          });
}

void DnsResponder::Impl::handle(const std::string& query) {
  ++received;
  Reply r = behaviour(query);
  if (!r.send) return;
  boost::system::error_code ignored;
  // With no delay, the copies are sent at once on the io thread, and send errors are ignored.
  if (r.delay.count() == 0) {
    for (int i = 0; i < r.copies; ++i) sock.send_to(asio::buffer(r.bytes), from, 0, ignored);
    return;
  }
  // The timer and the bytes are held by shared pointers so that they outlive this call. The sender
  // is copied because from changes with the next datagram.
  auto timer = std::make_shared<asio::steady_timer>(io, r.delay);
  auto bytes = std::make_shared<std::string>(std::move(r.bytes));
  timer->async_wait(
      [this, timer, bytes, to = from, copies = r.copies](const boost::system::error_code& ec) {
        boost::system::error_code ignored2;
        // A wait that ends with an error sends nothing.
        for (int i = 0; !ec && i < copies; ++i) sock.send_to(asio::buffer(*bytes), to, 0, ignored2);
      });
}

DnsResponder::DnsResponder(const std::string& ip)
    : DnsResponder(ip, [](const std::string& q) {
        return Reply{true, {}, answer(q)};
      }) {}

DnsResponder::DnsResponder(const std::string& ip, Behaviour behaviour)
    : impl_(std::make_unique<Impl>(std::move(behaviour))) {
  Impl& m = *impl_;
  // Errors go into m.error rather than being thrown, and ok(), denied() and error() report them
  // afterwards.
  m.sock.open(udp::v4(), m.error);
  // Another test process may hold the port for a moment; wait for it rather than fail.
  for (int tries = 0; !m.error && tries < 300; ++tries) {
    m.sock.bind({asio::ip::make_address_v4(ip), 53}, m.error);
    if (m.error != asio::error::address_in_use) break;
    m.error = {};
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // 300 tries of 200 ms is about a minute. On the last try the address_in_use error is put back
    // so that ok() reports the failure.
    if (tries == 299) m.error = asio::error::address_in_use;
  }
  // A failed open or bind starts no thread, so the destructor finds nothing to join.
  if (m.error) return;
  m.receive();
  m.thread = std::thread([&m] { m.io.run(); });
}

DnsResponder::~DnsResponder() {
  // stop() makes run() return even while a receive is pending. The join has to finish before impl_
  // is destroyed.
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

bool DnsResponder::ok() const { return !impl_->error; }

bool DnsResponder::denied() const { return impl_->error == asio::error::access_denied; }

std::string DnsResponder::error() const { return impl_->error.message(); }

int DnsResponder::received() const { return impl_->received.load(); }

std::string DnsResponder::answer(const std::string& query, int rcode) {
  std::string a = query;
  if (a.size() >= 4) {
    // Byte 2 becomes 0x81 (QR and RD), and byte 3 becomes 0x80 (RA) with rcode in its low four
    // bits; for example, rcode 3 gives 0x83. Queries shorter than four bytes come back unchanged.
    a[2] = static_cast<char>(0x81);
    a[3] = static_cast<char>(0x80 | (rcode & 0x0f));
  }
  return a;
}

int DnsResponder::attempt(const std::string& query) {
  // Reads byte 1 as unsigned, so the result is in 0 to 255. Queries shorter than two bytes give 0.
  return query.size() > 1 ? static_cast<unsigned char>(query[1]) : 0;
}

}  // namespace vx::test
