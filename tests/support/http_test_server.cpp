// The loopback test server behind http_test_server.h. The only file of the HTTP client and
// service tests that includes Asio.
#include "tests/support/http_test_server.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>
#include <utility>  // Boost 1.74 Asio uses std::exchange without including it

#include "platform/text.h"

namespace vx::test {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// Parses "METHOD target HTTP/1.1\r\nName: value\r\n..." (without the blank line).
void parseHead(const std::string& head, RawRequest& r) {
  std::size_t pos = 0;
  bool first = true;
  while (pos < head.size()) {
    auto end = head.find("\r\n", pos);
    // The last line may lack a CRLF, so end falls back to head.size(); pos then passes the end and
    // the loop stops.
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(pos, end - pos);
    pos = end + 2;
    if (first) {
      first = false;
      auto a = line.find(' ');
      // The target runs between the first and second spaces; with no second space b is npos and
      // substr takes the rest, e.g. "GET /x" gives target "/x".
      auto b = line.find(' ', a + 1);
      r.method = line.substr(0, a);
      r.target = line.substr(a + 1, b - a - 1);
      continue;
    }
    auto colon = line.find(':');
    // Lines without a colon are dropped; values lose surrounding spaces and tabs, names keep their
    // case, and repeated names are all kept in order.
    if (colon == std::string::npos) continue;
    r.headers.emplace_back(line.substr(0, colon),
                           std::string(trimSpaceAndTab(line.substr(colon + 1))));
  }
}

}  // namespace

std::string RawRequest::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (equalsIgnoreAsciiCase(k, name)) return v;
  return "";
}

bool RawRequest::hasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return equalsIgnoreAsciiCase(h.first, name); });
}

std::string httpResponse(int status, const std::string& body, const std::string& contentType,
                         const std::vector<std::pair<std::string, std::string>>& extra) {
  // The reason phrase is the fixed placeholder "X" whatever the status.
  std::string out = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
  if (!contentType.empty()) out += "Content-Type: " + contentType + "\r\n";
  for (const auto& [k, v] : extra) out += k + ": " + v + "\r\n";
  // These two headers always follow any extra ones, so an extra header of the same name appears as
  // a duplicate instead of replacing them.
  out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  return out + body;
}

// State shared by the accept thread, one thread per connection and the owning test thread; mu
// guards stopping, handler, seen, sockets and threads.
struct HttpTestServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  int port = 0;
  std::string address;
  mutable std::mutex mu;
  std::condition_variable stopCv;
  bool stopping = false;
  Handler handler;
  std::vector<RawRequest> seen;
  // A list, so the socket addresses handed to serving threads stay valid as more sockets are
  // appended.
  std::list<tcp::socket> sockets;
  std::vector<std::thread> threads;
  std::thread acceptThread;

  class Conn : public Reply {
   public:
    // Borrows the socket for one handler call; closed is only recorded, since serve ends the
    // connection after every request anyway.
    Conn(Impl& impl, tcp::socket& s) : impl_(impl), s_(s) {}
    bool write(const std::string& bytes) override {
      boost::system::error_code ec;
      asio::write(s_, asio::buffer(bytes), ec);
      return !ec;
    }
    bool waitStop(std::chrono::milliseconds atMost) override {
      std::unique_lock<std::mutex> lock(impl_.mu);
      // With the predicate, this returns true at once when stopping is already set, and false when
      // the time runs out first.
      return impl_.stopCv.wait_for(lock, atMost, [this] { return impl_.stopping; });
    }
    void close() override { closed = true; }
    bool closed = false;

   private:
    Impl& impl_;
    tcp::socket& s_;
  };

  void acceptLoop() {
    for (;;) {
      boost::system::error_code ec;
      tcp::socket s(io);
      acceptor.accept(s, ec);
      // stopping is checked after each accept under mu, so the destructor's self-connection ends
      // the loop without being served.
      std::lock_guard<std::mutex> lock(mu);
      if (stopping) return;
      if (ec) continue;
      sockets.push_back(std::move(s));
      tcp::socket* sp = &sockets.back();
      // One thread per connection; nothing erases list elements before the destructor, so sp stays
      // valid for the thread's whole run.
      threads.emplace_back([this, sp] { serve(*sp); });
    }
  }

  void serve(tcp::socket& s) {
    asio::streambuf buf;
    for (;;) {
      boost::system::error_code ec;
      // read_until may read past the blank line, so part or all of the body can already sit in
      // buf; n counts up to and including the CRLFCRLF.
      std::size_t n = asio::read_until(s, buf, "\r\n\r\n", ec);
      if (ec) break;
      RawRequest r;
      std::string data(asio::buffers_begin(buf.data()), asio::buffers_begin(buf.data()) + n);
      buf.consume(n);
      // Drops the 4 bytes of the blank line, e.g. n = 40 leaves a 36-byte head.
      r.head = data.substr(0, n - 4);
      parseHead(r.head, r);
      // A missing or non-numeric Content-Length parses to 0, giving an empty body; only the part
      // not already buffered is read from the socket.
      std::size_t len = std::strtoull(r.header("Content-Length").c_str(), nullptr, 10);
      if (buf.size() < len) asio::read(s, buf, asio::transfer_exactly(len - buf.size()), ec);
      if (ec) break;
      r.body.assign(asio::buffers_begin(buf.data()), asio::buffers_begin(buf.data()) + len);
      buf.consume(len);
      Handler h;
      {
        std::lock_guard<std::mutex> lock(mu);
        seen.push_back(r);
        // The handler is copied under the lock and called outside it, so setHandler can swap it
        // mid-request and the handler may call requests() without deadlock.
        h = handler;
      }
      Conn conn(*this, s);
      h(r, conn);
      // One request per connection: a client's idle pooled connection would otherwise keep
      // this thread, and the server's shutdown, waiting on it.
      break;
    }
    boost::system::error_code ignored;
    // The socket stays in the list until the destructor, which shuts it down again with errors
    // ignored.
    s.shutdown(tcp::socket::shutdown_both, ignored);
  }
};

HttpTestServer::HttpTestServer(Handler handler, const std::string& address, int port)
    : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->address = address;
  boost::system::error_code ec;
  // A bad address leaves ec set, which skips open, bind and listen, so every failure reaches the
  // abort below.
  tcp::endpoint ep(asio::ip::make_address(address, ec), static_cast<unsigned short>(port));
  if (!ec) impl_->acceptor.open(ep.protocol(), ec);
  if (!ec) impl_->acceptor.bind(ep, ec);
  if (!ec) impl_->acceptor.listen(64, ec);
  if (ec) {
    std::fprintf(stderr, "test server on %s:%d: %s\n", address.c_str(), port, ec.message().c_str());
    std::abort();
  }
  // Reads back the bound port, so port 0 yields the ephemeral port the system chose.
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->acceptThread = std::thread([this] { impl_->acceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->stopping = true;
  }
  // Wakes handlers blocked in waitStop first, so their threads can finish before the joins below.
  impl_->stopCv.notify_all();
  // A connection to ourselves wakes the blocking accept.
  {
    boost::system::error_code ec;
    tcp::socket poke(impl_->io);
    poke.connect(tcp::endpoint(asio::ip::make_address(impl_->address, ec), impl_->port), ec);
  }
  // Joined before the sockets are walked, so no socket or thread can be added during the walk.
  impl_->acceptThread.join();
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    for (auto& s : impl_->sockets) {
      boost::system::error_code ec;
      // Shutting down each socket makes serving threads blocked in a read return, so the joins
      // below can finish.
      s.shutdown(tcp::socket::shutdown_both, ec);
    }
  }
  for (auto& t : impl_->threads) t.join();
}

int HttpTestServer::port() const { return impl_->port; }

std::string HttpTestServer::base() const {
  return "http://" + impl_->address + ":" + std::to_string(impl_->port);
}

std::vector<RawRequest> HttpTestServer::requests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Returns a copy, so the caller can inspect it while connections keep appending.
  return impl_->seen;
}

void HttpTestServer::setHandler(Handler handler) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->handler = std::move(handler);
}

}  // namespace vx::test
